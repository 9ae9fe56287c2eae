// Caption templates: loading a named block of the template file into a
// TemplateStore, and expanding the block's directives into the lines of one
// caption, written to a report file or to a handle the host passes in.
#pragma once

#include <cstdint>
#include <string_view>

#include "captions/template_store.h"
#include "platform/file_io.h"
#include "text/report_file.h"
#include "text/short_str.h"

namespace dodove {

// Loads the block called name (upper case, no blanks) from the template file
// at path into store, with its "##NNN" escapes replaced. A file that cannot
// be opened leaves store as it was; a file without the block leaves it empty.
// Throws TemplateError on an escape that is not a number.
void load_template(TemplateStore& store, const ShortStr& path, std::string_view name);
// The same from the caller's template file into its store.
void load_template(Captions& captions, std::string_view name);

// Expands the block in t with caption in place of @@TABLENAME and writes it,
// one line more than the block at the end. 1 (and nothing written) when no
// block is loaded, else 0. Throws TemplateError on a malformed block: first-
// pass errors before anything is written, second-pass errors after the lines
// before the faulty one.
int32_t expand_template(ReportFile& out, const TemplateStore& t, std::string_view caption);
int32_t expand_template(platform::Handle out, const TemplateStore& t, std::string_view caption);

}  // namespace dodove
