// The plug-in exports through libdodove.so as a host calls them: a malformed
// template ends the process with exit code 101 after its message on standard
// output, and every line written before the error is in the caller's file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "dodove.h"
#include "support/files.h"

namespace {

namespace fs = std::filesystem;

void set(ShortStr& s, const std::string& v) {
  s.len = static_cast<uint8_t>(v.size());
  std::memcpy(s.text, v.data(), v.size());
}

using support::read_file;

class PluginExit : public ::testing::Test {
 protected:
  // In the death test's child: standard output to a file, the template file
  // set up with SetDllPluginNfo, and the caption written to another file.
  void caption_with(const std::string& block) {
    int out = ::open((dir_ / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(out, 1);
    folder_.write("t.tpl", "BEGIN TBLHSTCAPTION\r\n" + block + "END\r\n");
    DllNfo nfo{};
    set(nfo.TemplatePath, (dir_ / "t.tpl").string());
    SetDllPluginNfo(&nfo);
    int dest = ::open((dir_ / "caption").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ShortStr caption{};
    set(caption, "Busy histogram");
    WritePluginCaption(dest, &caption);
    ::_exit(0);
  }
  std::string console() const { return read_file(dir_ / "stdout"); }
  std::string caption() const { return read_file(dir_ / "caption"); }

  support::TempFolder folder_{"dodove-plugin"};
  const fs::path& dir_ = folder_.dir();
};

TEST_F(PluginExit, EachTemplateErrorEndsTheProcessWith101) {
  struct {
    const char* block;
    const char* message;
    std::string written;  // lines in the destination before the error; "-": none opened
  } cases[] = {
      {"##65 \r\n", "Template ERROR : Coud not compile template. Translate error.\n", "-"},
      {"@@CHARSOTP(=\r\n", "Template ERROR : \")\" expected, but not found\nString : 1\n", ""},
      {"@@CHARSOTP(=[+x])\r\n", "Template ERROR : Coudn`t translate parameters. String : 1\n", ""},
      {"ok\r\n@{@@TABLENAME\r\n", "Template ERROR : \"}@\" expected, but not found\nString : 2\n",
       ""},
      {"@@CHARSOTU(=)\r\n",
       "Template ERROR: CharsOTU have been called, but block not detected\nString : 1\n", ""},
      {"@@INSCHAR<<*>>\r\n",
       "Template ERROR : Not enough actual parameters in @@InsChar\nString : 1\n", ""},
      {"@@INSCHAR<<*,5\r\n", "Template ERROR : \">>\" expected, but not found\nString : 1\n", ""},
      {"first\r\n@{@@TABLENAME}@\r\n@@CHARSOTU(=)@@CHARSOTU(=)\r\n",
       "Template ERROR : CharsOTU have been called, but not compiled\n",
       "first\r\nBusy histogram\r\n"},
      {"first\r\n@@ALIGNCENTER\r\nsecond\r\n@@CHARSOTP(=)\r\n",
       "Template ERROR : CharsOTP have been called, but not compiled\n",
       "first\r\n" + std::string(37, ' ') + "second" + std::string(36, ' ') + "\r\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EXIT(caption_with(c.block), ::testing::ExitedWithCode(101), "") << c.message;
    std::string out = console();
    EXPECT_TRUE(out.size() >= std::strlen(c.message) &&
                out.compare(out.size() - std::strlen(c.message), std::string::npos, c.message) == 0)
        << "console:\n"
        << out << "want at its end:\n"
        << c.message;
    if (c.written == "-") {
      EXPECT_FALSE(fs::exists(dir_ / "caption")) << "SetDllPluginNfo returned: " << c.message;
    } else {
      EXPECT_EQ(caption(), c.written) << c.message;
    }
  }
}

// The plug-in set-up builds no frame set: in a fresh process every frame
// position of a table is byte 0 (all of the detail table's glyphs above 127
// are frame glyphs).
TEST_F(PluginExit, SetUpAloneLeavesTheFramesZero) {
  const fs::path golden = DODOVE_GOLDEN_DIR;
  std::string want = read_file(golden / "expected/detail_all.txt");
  for (char& b : want)
    if (static_cast<unsigned char>(b) >= 128) b = 0;
  auto child = [&] {
    DllNfo nfo{};
    SetDllPluginNfo(&nfo);
    ReportRequest req{};
    set(req.DataPath, (golden / "data/sessions_normal.dat").string());
    set(req.ReportPath, (dir_ / "report.txt").string());
    folder_.write("report.txt", "");
    DetailTableOptions all{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    int32_t rc = MakeDetailTable(&req, &all);
    ::_exit(rc == DODOVE_OK && read_file(dir_ / "report.txt") == want ? 0 : 1);
  };
  EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
