// The coil designer's WebAssembly module: the host side of spyr_mesh.h with
// the plug-in linked in, so that every coil comes from PluginExecHQ2 called
// on a settings file in the module's file system, as a host calls it.
#include <emscripten/emscripten.h>

#include "geometry/Execute.h"
#include "mesh/spyr_mesh.h"
#include "settings/ShapeSettings.h"

extern "C" void SPYR_CALL PluginExecHQ2(const SpyrChar16* const* pathRef, SpyrPassRecord* record) noexcept;

extern "C" {

EMSCRIPTEN_KEEPALIVE const char* spyr_generate(const char* path, double scale) {
    return spyr_generate_with(&PluginExecHQ2, path, scale);
}

// Milliseconds per Execute on the parameters of the last generation, over
// `runs` runs: the generator alone, for comparison with the native one.
EMSCRIPTEN_KEEPALIVE double spyr_time_execute(int runs) {
    static SpyrPassRecord record;
    if (runs <= 0) return 0;
    const spyr::ShapeSettingsRecord settings = spyr::ShapeSettings;
    const double start = emscripten_get_now();
    for (int i = 0; i < runs; ++i) {
        spyr::ShapeSettings = settings;
        spyr::Execute(record);
    }
    return (emscripten_get_now() - start) / runs;
}

}  // extern "C"
