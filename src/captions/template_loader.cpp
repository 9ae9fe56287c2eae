#include "captions/template.h"
#include "host/console.h"
#include "text/format.h"
#include "text/text_reader.h"

namespace dodove {

namespace {

// Replaces every "##NNN" of line, from the left and searching again from
// the start after each one: the three characters after "##" are read as an
// integer and the five become the one character of its low 8 bits.
void replace_escapes(ShortStr& line) {
  for (int at = line.find("##"); at != ShortStr::npos; at = line.find("##")) {
    std::string_view digits = line.view().substr(static_cast<size_t>(at) + 2, 3);
    auto code = parse_int(digits);
    if (!code) throw TemplateError("Template ERROR : Coud not compile template. Translate error.");
    line.erase(at, 5);
    char c = static_cast<char>(static_cast<uint32_t>(*code) & 0xFF);
    line.insert(at, std::string_view(&c, 1));
  }
}

// The text after the first BEGIN of an upper-case line, without its blanks;
// false when the line holds no BEGIN.
bool begun_block(const ShortStr& upper, ShortStr& name) {
  int at = upper.find("BEGIN");
  if (at == ShortStr::npos) return false;
  name.clear();
  for (int i = at + 5; i < upper.size(); ++i)
    if (upper.at(i) != ' ') name.push(upper.at(i));
  return true;
}

}  // namespace

void load_template(TemplateStore& store, const ShortStr& path, std::string_view name) {
  TextFileReader in;
  if (!in.open(path)) return;
  store = TemplateStore{};
  bool open = false;
  ShortStr line, upper, begun;
  // at_end() passes over blanks, control bytes and empty lines before each
  // line, so no stored line starts with a blank.
  while (!in.at_end()) {
    in.read_line(line);
    if (line.at(0) == ';') continue;
    // A line holding END anywhere (Pending, WEEKEND) closes the block and is
    // not stored; the test is made before the escapes are replaced.
    if (fold_upper(line).find("END") != ShortStr::npos) open = false;
    replace_escapes(line);
    upper = fold_upper(line);
    if (open && store.line_count < TemplateStore::kMaxLines)
      store.lines[static_cast<size_t>(store.line_count++)] = line;
    if (begun_block(upper, begun)) {
      open = begun.view() == name;
      if (open) {
        // A second block of the same name starts the store again.
        store.line_count = 0;
        ShortStr msg("DODOVE : Loading ");
        msg.append(name).append(" template ...");
        console_line(msg);
      }
    }
  }
}

void load_template(Captions& captions, std::string_view name) {
  load_template(captions.store, captions.template_path, name);
}

}  // namespace dodove
