// Captions above a report section: the loaded template block expanded, or a
// shadowed box around the caption text when no block is loaded.
#pragma once

#include <string_view>

#include "captions/template_store.h"
#include "platform/file_io.h"
#include "text/report_file.h"

namespace dodove {

// The block in t expanded into the report file, or the box, each line centred.
void write_caption_box(ReportFile& out, const TemplateStore& t, std::string_view caption);

// WritePluginCaption: the same into a handle the host opened, one write per
// line, box lines padded to 79 columns.
void write_plugin_caption(platform::Handle out, const TemplateStore& t, std::string_view caption);

}  // namespace dodove
