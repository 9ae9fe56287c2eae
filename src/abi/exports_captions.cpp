// The plug-in exports: set-up with the caption template, and captions into
// a file the host opened.
#include "abi/convert.h"
#include "abi/module_state.h"
#include "abi/template_guard.h"
#include "captions/caption_box.h"

using dodove::abi::decode;
using dodove::abi::ending_on_template_error;

namespace {

// On Windows the host's handle value must be reinterpreted as the platform's handle type;
// elsewhere it converts by itself, so a plain return is enough.
dodove::platform::Handle to_handle(DodoveHandle h) {
#if defined(_WIN32)
  return reinterpret_cast<dodove::platform::Handle>(h);
#else
  return h;
#endif
}

}  // namespace

extern "C" {

DODOVE_API int32_t DODOVE_CALL SetDllPluginNfo(DllNfo* nfo) {
  // A template error ends the process inside the guard, so the reply below is written only after
  // the set-up has gone through.
  ending_on_template_error([&] {
    dodove::abi::set_up_plugin(dodove::abi::module_state(), decode(nfo->FramePath),
                               decode(nfo->TemplatePath));
  });
  dodove::abi::write_reply(nfo);
  return 0;
}

DODOVE_API void DODOVE_CALL WritePluginCaption(DodoveHandle handle, const ::ShortStr* caption) {
  ending_on_template_error([&] {
    // Uses whatever block was loaded last, not necessarily the one SetDllPluginNfo loaded; with
    // none loaded, the caption gets the shadowed box.
    dodove::write_plugin_caption(to_handle(handle), dodove::abi::module_state().captions.store,
                                 decode(*caption));
  });
}

}  // extern "C"
