/*
 * The record a host gets from one PluginExecHQ2 call, written out whole, so
 * that another build of the plug-in can be held against it byte for byte.
 * The record starts filled with 0xA5: bytes the call leaves alone show.
 *
 *   spyr_record_dump PLUGIN SETTINGS OUT    SETTINGS "-" passes a null path
 */
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "spyr.h"

/* The UTF-16 form of UTF-8 `text`, NUL-terminated; null on bad UTF-8. */
static SpyrChar16* Utf16(const char* text) {
    const size_t n = strlen(text);
    SpyrChar16* out = malloc((n + 1) * sizeof *out);
    size_t k = 0;
    for (size_t i = 0; out != NULL && i < n;) {
        const unsigned char c = (unsigned char)text[i];
        const size_t len = c < 0x80 ? 1 : c >= 0xC2 && c < 0xE0 ? 2 : c >= 0xE0 && c < 0xF0 ? 3 : 0;
        if (len == 0 || i + len > n) {
            free(out);
            return NULL;
        }
        unsigned cp = len == 1 ? c : c & (0x7Fu >> len);
        for (size_t j = 1; j < len; ++j) cp = cp << 6 | ((unsigned char)text[i + j] & 0x3Fu);
        out[k++] = (SpyrChar16)cp;
        i += len;
    }
    if (out != NULL) out[k] = 0;
    return out;
}

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: %s PLUGIN SETTINGS OUT\n", argv[0]);
        return 2;
    }
    void* plugin = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (plugin == NULL) {
        fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    PluginExecHQ2Fn exec;
    *(void**)&exec = dlsym(plugin, "PluginExecHQ2");
    SpyrPassRecord* record = malloc(sizeof *record);
    SpyrChar16* path = strcmp(argv[2], "-") == 0 ? NULL : Utf16(argv[2]);
    if (exec == NULL || record == NULL || (path == NULL && strcmp(argv[2], "-") != 0)) {
        fprintf(stderr, "%s: no entry point, no memory or a path that is not UTF-8\n", argv[0]);
        return 1;
    }
    memset(record, 0xA5, sizeof *record);
    const SpyrChar16* const pathRef = path;
    exec(&pathRef, record);
    FILE* out = fopen(argv[3], "wb");
    if (out == NULL || fwrite(record, sizeof *record, 1, out) != 1 || fclose(out) != 0) {
        fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[3]);
        return 1;
    }
    free(path);
    free(record);
    return 0;
}
