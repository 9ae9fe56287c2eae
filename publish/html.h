// A report as one self-contained web page: UTF-8, no outside assets and no
// script, every table and chart in a <pre> of its own.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "codepage.h"

namespace publish {

// What the page's heading says, as UTF-8: a title and a few labelled facts
// (the node, the period, when the page was made), in order.
struct PageHeading {
  std::string title;
  std::vector<std::pair<std::string, std::string>> facts;
};

// Appends text with & < > " and ' written as character references.
void append_escaped(std::string& out, std::string_view text);

// Writes the page of a report fed to it in pieces of any size, through a
// buffer of fixed size. A block starts after blank lines, at a line that
// opens a box (its first glyph a top-left corner) and at a line right under
// a box that draws (box or block glyphs: a chart or a caption); plain text
// under a box, its legend, stays with it, and so does the shadow under a
// box whose bottom line ends in a block glyph. So a table or chart that
// follows another directly gets a <pre> of its own. Blank lines stay in the
// block they follow, so the page keeps the report's spacing.
class PageWriter {
 public:
  // Writes the head and the heading at once, then figure as it is (the
  // trend chart: markup this program made, never text from a log); throws
  // std::runtime_error naming `name` when out cannot be written.
  PageWriter(std::FILE* out, std::string name, const PageHeading& heading,
             ftn::CodePage page = ftn::CodePage::cp437, const std::string& figure = {});
  void feed(std::string_view bytes);
  // Closes the last block and the page and flushes.
  void finish();

 private:
  enum class Line { fresh, held, text };  // no glyph yet; held back; being written
  void first_byte(unsigned char b);
  void release_held();
  void start_text(bool new_block);
  void end_line();
  void open_block();
  void close_block();
  void put_spaces();
  void put_byte(unsigned char b);
  void put(std::string_view text);
  void flush();

  std::FILE* out_;
  std::string name_;
  ftn::CodePage page_;
  std::string buffer_;
  std::string held_;  // the start of a line under a box
  Line line_ = Line::fresh;
  bool any_text_ = false;
  bool in_block_ = false, block_has_text_ = false, after_blank_ = false;
  bool after_box_ = false;   // the line before closed a box
  bool closes_box_ = false;  // this line starts with a bottom-left corner
  bool shadowed_ = false;    // the last glyph of this line so far is a block
  bool after_cr_ = false;
  uint64_t spaces_ = 0;  // leading blanks of the line not yet written
};

// Writes the page of report_path's bytes from offset to its end into
// html_path, or to standard output when html_path is empty or "-". A file
// is written under a temporary name in the same folder and renamed over
// html_path when complete, so a web server never serves half a page.
// Throws std::runtime_error naming the file that could not be read or
// written; html_path is then left as it was.
void write_page(const std::string& report_path, uint64_t offset, const std::string& html_path,
                const PageHeading& heading, ftn::CodePage page = ftn::CodePage::cp437,
                const std::string& figure = {});

}  // namespace publish
