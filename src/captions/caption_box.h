// Captions above a report section: the loaded template block expanded, or a
// shadowed box around the caption text when no block is loaded; and the
// set-up call of the plug-in path, which loads the block "TBLHSTCAPTION".
#pragma once

#include <string_view>

#include "captions/template_store.h"
#include "platform/file_io.h"
#include "text/report_file.h"
#include "text/short_str.h"

namespace dodove {

// The block in t expanded into the report file, or the box, each line centred.
void write_caption_box(ReportFile& out, const TemplateStore& t, std::string_view caption);
// The same with the module state's store.
void write_caption_box(ReportFile& out, std::string_view caption);

// WritePluginCaption: the same into a handle the host opened, one write per
// line, box lines padded to 79 columns; the module state's store.
void write_plugin_caption(platform::Handle out, const TemplateStore& t, std::string_view caption);
void write_plugin_caption(platform::Handle out, std::string_view caption);

// SetDllPluginNfo: stores both paths, writes the plug-in banner and loads
// "TBLHSTCAPTION"; the module frame set is left as it is.
void set_up_plugin(const ShortStr& frame_path, const ShortStr& template_path);

}  // namespace dodove
