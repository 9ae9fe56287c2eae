// The caption block last loaded from the template file, and the one error
// a malformed template raises.
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <string>

#include "text/short_str.h"

namespace dodove {

struct TemplateStore {
  static constexpr int kMaxLines = 30;
  std::array<ShortStr, kMaxLines> lines{};
  // TemplateLineCount: lines 0 to line_count - 1 belong to the block (0 to 30).
  int32_t line_count = 0;
};

// The caption templates of one caller: the template file it named at set-up
// and the block last loaded from it, by whichever call loaded one. The
// library keeps one for the process; the core is handed it.
struct Captions {
  ShortStr template_path;
  TemplateStore store;
};

// A malformed template. The core only throws it; the export boundary prints
// the message (one or two console lines) and ends the host process with
// exit code 101, so that the core stays testable.
class TemplateError : public std::exception {
 public:
  explicit TemplateError(std::string message) : message_(std::move(message)) {}
  // The console text, its lines separated by "\n" (no line end at the end).
  const std::string& message() const { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

}  // namespace dodove
