// The coil designer's WebAssembly module: the host side of spyr_mesh.h with
// the plug-in linked in, so that every coil comes from PluginExecHQ2 called
// on a settings file in the module's file system (the library's private copy
// of the page's bytes), as a host calls it.
#include <emscripten/emscripten.h>

#include "capi/spyr_mesh.h"

extern "C" void SPYR_CALL PluginExecHQ2(const SpyrChar16* const* pathRef, SpyrPassRecord* record) noexcept;

extern "C" {

// The linked plug-in's entry point, for spyr_coil_generate_text.
EMSCRIPTEN_KEEPALIVE PluginExecHQ2Fn spyr_linked_plugin(void) { return &PluginExecHQ2; }

}  // extern "C"
