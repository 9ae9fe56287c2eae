// The template file: every block name the library loads, expanded; a
// malformed file ends the input with the core's error, not the process.
#include "captions/template.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Scratch& s = fuzz::scratch();
  const dodove::ShortStr path = s.file("templates", fuzz::as_text(data, size));
  for (const char* name : {"TBLHSTCAPTION", "DIALUPTHC", "IPTHC", "GTHC"}) {
    dodove::TemplateStore store;
    try {
      dodove::load_template(store, path, name);
      dodove::ReportFile out;
      fuzz::require(out.open_append(s.file("report", "")), "report opened");
      dodove::expand_template(out, store, "Busy histogram");
    } catch (const dodove::TemplateError&) {
    }
  }
  return 0;
}
