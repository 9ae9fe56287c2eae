#include <algorithm>
#include <array>
#include <string>

#include "captions/template.h"
#include "text/align.h"
#include "text/format.h"

namespace dodove {

namespace {

// A working line and its search key: the line with a to z folded to upper
// case and the caption's bytes masked, so that directives and markers are
// only ever found in the template's own text. A caption is the host's data:
// one holding "@@NOTVISIBLE" or "}@" is written as it stands.
class WorkLine {
 public:
  static constexpr uint8_t kMasked = 0;

  void assign(const ShortStr& s) {
    text_ = s;
    key_ = fold_upper(s);
  }
  const ShortStr& text() const { return text_; }
  // An insertion was cut at 255, so the line may have lost its end.
  bool cut() const { return cut_; }
  int size() const { return text_.size(); }
  std::string_view slice(int from, int to) const {
    if (to <= from) return {};
    return text_.view().substr(static_cast<size_t>(from), static_cast<size_t>(to - from));
  }

  int find(std::string_view upper, int from = 0) const { return key_.find(upper, from); }
  bool holds(std::string_view upper) const { return find(upper) != ShortStr::npos; }

  void erase(int pos, int n) {
    text_.erase(pos, n);
    key_.erase(pos, n);
  }
  // Removes from the first open to the end of the first close; nothing when
  // either is missing or the close comes first.
  void erase_span(std::string_view open, std::string_view close) {
    int a = find(open), b = find(close);
    if (a != ShortStr::npos && b != ShortStr::npos && b >= a)
      erase(a, b + static_cast<int>(close.size()) - a);
  }
  // Inserts s before pos, cut at 255; the caption's bytes are masked in the key.
  void insert(int pos, std::string_view s, bool caption = false) {
    if (text_.size() + static_cast<int64_t>(s.size()) > ShortStr::kMax) cut_ = true;
    text_.insert(pos, s);
    if (caption) {
      ShortStr mask;
      mask.repeat(kMasked, static_cast<int64_t>(s.size()));
      key_.insert(pos, mask);
    } else {
      key_.insert(pos, fold_upper(s));
    }
  }
  // Inserts s count times before pos (nothing when count <= 0).
  void insert_repeat(int pos, std::string_view s, int64_t count) {
    ShortStr run;
    for (int64_t i = 0; i < count && !s.empty() && run.size() < ShortStr::kMax; ++i) run.append(s);
    insert(pos, run);
  }

 private:
  ShortStr text_;
  ShortStr key_;
  bool cut_ = false;
};

// The fill, adjustment and sign of @@CHARSOTP / @@CHARSOTU.
struct Fill {
  ShortStr text;
  int32_t adjust = 0;
  bool subtract = false;
  int64_t applied_to(int64_t n) const { return subtract ? n - adjust : n + adjust; }
};

class Expander {
 public:
  Expander(const TemplateStore& t, std::string_view caption) : caption_(caption) {
    count_ = std::clamp<int32_t>(t.line_count, 0, TemplateStore::kMaxLines);
    for (int i = 0; i < count_; ++i)
      lines_[static_cast<size_t>(i)].assign(t.lines[static_cast<size_t>(i)]);
    // The one further line, empty: an expanded caption always ends with it.
    lines_[static_cast<size_t>(count_)].assign(ShortStr());
  }

  void first_pass() {
    for (int i = 0; i < count_; ++i) {
      line_no_ = i + 1;
      WorkLine& l = lines_[static_cast<size_t>(i)];
      table_name(l);
      top_fill(l, i);
      block(l);
      under_fill(l);
      ins_char(l);
    }
  }

  template <typename Sink>
  void second_pass(Sink& out) {
    enum class Align { kLeft, kCentre, kRight } align = Align::kLeft;
    for (int i = 0; i <= count_; ++i) {
      const WorkLine& l = lines_[static_cast<size_t>(i)];
      if (l.holds("@@NOTVISIBLE")) continue;
      std::string_view text = l.holds("@@PUTEMPTY") ? std::string_view() : l.text().view();
      if (l.holds("@@CHARSOTU"))
        throw TemplateError("Template ERROR : CharsOTU have been called, but not compiled");
      if (l.holds("@@CHARSOTP"))
        throw TemplateError("Template ERROR : CharsOTP have been called, but not compiled");
      if (l.holds("@@ALIGNCENTER")) {
        align = Align::kCentre;
      } else if (l.holds("@@ALIGNRIGHT")) {
        align = Align::kRight;
      } else if (l.holds("@@ALIGNLEFT")) {
        align = Align::kLeft;
      } else if (align == Align::kCentre) {
        out.centred(text);
      } else if (align == Align::kRight) {
        out.right(text);
      } else {
        out.left(text);
      }
    }
  }

 private:
  [[noreturn]] void fail(std::string_view message, bool with_line = true) const {
    std::string m(message);
    if (with_line) m += "\nString : " + std::to_string(line_no_);
    throw TemplateError(std::move(m));
  }
  [[noreturn]] void fail_translate() const {
    throw TemplateError("Template ERROR : Coudn`t translate parameters. String : " +
                        std::to_string(line_no_));
  }

  void table_name(WorkLine& l) {
    int at = l.find("@@TABLENAME");
    if (at == ShortStr::npos) return;
    l.erase(at, 11);
    l.insert(at, caption_, true);
  }

  // The argument of @@CHARSOTP / @@CHARSOTU at at: from one character after
  // the name up to the first ")" of the line; "[", "]" are looked for in the
  // key like every other marker.
  Fill fill_argument(const WorkLine& l, int at, const Fill& sign_from) {
    const int from = at + 11;
    int close = l.find(")");
    if (close == ShortStr::npos) fail("Template ERROR : \")\" expected, but not found");
    Fill f;
    f.subtract = sign_from.subtract;
    int bracket = l.find("[", from);
    if (bracket == ShortStr::npos || bracket >= close) {
      f.text = l.slice(from, close);
      return f;
    }
    // One fill character, "[", a sign, a number, "]".
    int end = l.find("]", bracket);
    if (bracket - from != 1 || end == ShortStr::npos || end >= close || end == bracket + 1)
      fail_translate();
    f.text = l.slice(from, bracket);
    f.subtract = l.text().at(bracket + 1) != '+';
    auto n = parse_int(l.slice(bracket + 2, end));
    if (!n) fail_translate();
    f.adjust = *n;
    return f;
  }

  void top_fill(WorkLine& l, int i) {
    int at = l.find("@@CHARSOTP");
    if (at == ShortStr::npos) return;
    // Without "[" the sign stays as the last @@CHARSOTP left it.
    top_ = fill_argument(l, at, top_);
    pending_top_ = i;
  }

  void block(WorkLine& l) {
    int open = l.find("@{");
    if (open == ShortStr::npos) return;
    int close = l.find("}@", open + 2);
    // A long caption may push the closing marker past 255: the block then
    // ends with the line, rather than the host's text ending the process.
    if (close == ShortStr::npos && l.cut()) close = l.size();
    if (close == ShortStr::npos) fail("Template ERROR : \"}@\" expected, but not found");
    width_ = top_.applied_to(close - open - 2);
    block_seen_ = true;
    if (pending_top_ >= 0) {
      // The top run is as wide as the block; a later block leaves it alone.
      WorkLine& top = lines_[static_cast<size_t>(pending_top_)];
      pending_top_ = -1;
      int at = top.find("@@CHARSOTP");
      if (at != ShortStr::npos) {
        top.erase(at, 10);
        top.erase_span("(", ")");
        top.insert_repeat(at, top_.text, width_);
      }
    }
    // The top line may be this one, so the markers are found again.
    open = l.find("@{");
    if (open == ShortStr::npos) return;
    close = l.find("}@", open + 2);
    if (close != ShortStr::npos) l.erase(close, 2);
    l.erase(open, 2);
  }

  void under_fill(WorkLine& l) {
    int at = l.find("@@CHARSOTU");
    if (at == ShortStr::npos) return;
    if (!block_seen_) fail("Template ERROR: CharsOTU have been called, but block not detected");
    Fill under = fill_argument(l, at, Fill{});
    l.erase(at, 10);
    l.erase_span("(", ")");
    l.insert_repeat(at, under.text, under.applied_to(width_));
  }

  void ins_char(WorkLine& l) {
    int at = l.find("@@INSCHAR");
    if (at == ShortStr::npos) return;
    int close = l.find(">>");
    if (close == ShortStr::npos) fail("Template ERROR : \">>\" expected, but not found");
    const int from = at + 11;
    int comma = l.find(",", from);
    if (comma == ShortStr::npos || comma >= close)
      fail("Template ERROR : Not enough actual parameters in @@InsChar");
    if (comma == from) fail_translate();
    auto count = parse_int(l.slice(comma + 1, close));
    if (!count) fail_translate();
    ShortStr text(l.slice(from, comma));
    l.erase(at, 9);
    l.erase_span("<<", ">>");
    l.insert_repeat(at, text, *count);
  }

  std::string_view caption_;
  int32_t count_ = 0;
  std::array<WorkLine, TemplateStore::kMaxLines + 1> lines_;
  int line_no_ = 0;
  Fill top_;
  int pending_top_ = -1;
  int64_t width_ = 0;
  bool block_seen_ = false;
};

struct FileSink {
  ReportFile& f;
  void left(std::string_view s) { f.write_line(s); }
  void centred(std::string_view s) { f.write_centred(s); }
  void right(std::string_view s) { f.write_right(s); }
};

struct HandleSink {
  platform::Handle h;
  void left(std::string_view s) { handle_write(h, s); }
  void centred(std::string_view s) { handle_write_centred(h, s); }
  void right(std::string_view s) { handle_write_right(h, s); }
};

template <typename Sink>
int32_t expand(Sink& out, const TemplateStore& t, std::string_view caption) {
  if (t.line_count <= 0) return 1;
  Expander e(t, caption);
  e.first_pass();
  e.second_pass(out);
  return 0;
}

}  // namespace

int32_t expand_template(ReportFile& out, const TemplateStore& t, std::string_view caption) {
  FileSink sink{out};
  return expand(sink, t, caption);
}

int32_t expand_template(platform::Handle out, const TemplateStore& t, std::string_view caption) {
  HandleSink sink{out};
  return expand(sink, t, caption);
}

}  // namespace dodove
