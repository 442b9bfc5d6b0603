// What only the test build of the designer exports: the generator timed on
// its own, for comparison with the native one.
#include <emscripten/emscripten.h>

#include "geometry/Execute.h"
#include "settings/ShapeSettings.h"
#include "spyr.h"

extern "C" {

// Milliseconds per Execute on the parameters of the last generation, over
// `runs` runs.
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
