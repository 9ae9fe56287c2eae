// The one place a malformed template ends the host process: the core throws
// TemplateError, and an export whose work may load or expand a template runs
// that work through ending_on_template_error.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "captions/template_store.h"
#include "host/console.h"

namespace dodove::abi {

// Runs body; on a TemplateError prints its message, flushes standard output
// and ends the process with exit code 101. Wrap the whole body of an export:
// by the time the error reaches here, unwinding has closed every report file
// the call opened, so each line written before the error is in its file.
// Lines written to a host's handle are never buffered.
template <typename Body>
decltype(auto) ending_on_template_error(Body&& body) {
  try {
    return body();
  } catch (const TemplateError& e) {
    console_line(e.message());
    std::fflush(nullptr);
    std::exit(101);
  }
}

}  // namespace dodove::abi
