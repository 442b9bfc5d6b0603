/* A plug-in that hands every call to the real one and misbehaves around it,
 * as the environment says:
 *   SPYR_TEST_REWRITE=PATH, SPYR_TEST_REWRITE_TEXT=TEXT: before generating,
 *     PATH is rewritten with TEXT (a user's file changing while a host works);
 *   SPYR_TEST_SPOIL=counts|kind|nan: after generating, the record breaks its
 *     contract (600 x 600 points, SurfaceKind 7, a NaN point);
 *   SPYR_TEST_SPOIL=unwritten: the record is left as it was, as when the
 *     plug-in cannot read its settings (memory ran out);
 *   SPYR_TEST_REGISTER=odd: registration value 5 is 7, the date NaN. */
#include <dlfcn.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "spyr.h"

#define EXPORTED __attribute__((visibility("default")))

static void* Real(const char* name) {
    static void* handle = NULL;
    if (handle == NULL) handle = dlopen(SPYR_REAL_PLUGIN, RTLD_NOW | RTLD_LOCAL);
    void* entry = handle != NULL ? dlsym(handle, name) : NULL;
    if (entry == NULL) abort();
    return entry;
}

EXPORTED const SpyrChar16* SPYR_CALL PluginNameHQ2(void) {
    PluginNameHQ2Fn name;
    *(void**)&name = Real("PluginNameHQ2");
    return name();
}

EXPORTED uint32_t SPYR_CALL PluginRgstHQ2(const SpyrChar16** a, const SpyrChar16** b, const SpyrChar16** c,
                                          const SpyrChar16** d, int32_t* e, double* f) {
    PluginRgstHQ2Fn rgst;
    *(void**)&rgst = Real("PluginRgstHQ2");
    const uint32_t result = rgst(a, b, c, d, e, f);
    const char* odd = getenv("SPYR_TEST_REGISTER");
    if (odd != NULL && strcmp(odd, "odd") == 0) {
        *e = 7;
        *f = NAN;
    }
    return result;
}

EXPORTED void SPYR_CALL PluginExecHQ2(const SpyrChar16* const* pathRef, SpyrPassRecord* record) {
    const char* rewrite = getenv("SPYR_TEST_REWRITE");
    if (rewrite != NULL) {
        FILE* out = fopen(rewrite, "wb");
        const char* text = getenv("SPYR_TEST_REWRITE_TEXT");
        if (out == NULL || text == NULL || fputs(text, out) < 0 || fclose(out) != 0) abort();
    }
    const char* spoil = getenv("SPYR_TEST_SPOIL");
    if (spoil != NULL && strcmp(spoil, "unwritten") == 0) return;
    PluginExecHQ2Fn exec;
    *(void**)&exec = Real("PluginExecHQ2");
    exec(pathRef, record);
    if (spoil == NULL) return;
    if (strcmp(spoil, "counts") == 0) {
        record->ProfileCount = 600;
        record->RowCount = 600;
    } else if (strcmp(spoil, "kind") == 0) {
        record->SurfaceKind = 7;
    } else if (strcmp(spoil, "nan") == 0) {
        record->Grid[3][4].x = NAN;
    }
}
