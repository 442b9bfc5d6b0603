/*
 * A Windows host of libSpyrMesh.dll, for the tests under Wine: linked with
 * its import library, it makes a coil through the C interface and writes
 * what the interface answers, so that the answers can be held byte for byte
 * against the Linux library's (tests/windows/linux_mesh.py).
 *
 *   MeshHost.exe PLUGIN SETTINGS SCALE OUT   a coil from SETTINGS (UTF-8)
 *   MeshHost.exe PLUGIN - SCALE OUT TEXT     a coil from the file TEXT's bytes
 *   MeshHost.exe read SETTINGS               spyr_read_settings' answer or error, printed
 *
 * PLUGIN is libSpyr.dll, loaded and called as it is; or a record file, and
 * the plug-in is a stand-in that writes that record's coil (a Linux
 * plug-in's record), so that the C interface's own work (the settings copy
 * it hands the plug-in, the mesh, the exports) is compared alone. Either
 * way the copy the plug-in is handed is checked to hold the settings'
 * bytes, and where it was ("copy PATH removed|left") is printed.
 * OUT/facts.json, OUT/settings.json and OUT/coil.FORMAT for each format
 * are written; "done" is printed, or "FAIL ..." with exit status 1.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include "spyr.h"
#include "spyr_mesh.h"

static SpyrPassRecord* replayed;
static PluginExecHQ2Fn plugin;
static char* expected;
static size_t expectedSize;
static int copyChecked, copyWrong;
static wchar_t copyPath[4096];

static char* ReadWhole(const wchar_t* path, size_t* size) {
    const HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, NULL);
    if (h == INVALID_HANDLE_VALUE) return NULL;
    LARGE_INTEGER n;
    char* data = NULL;
    DWORD got = 0;
    if (GetFileSizeEx(h, &n) && n.QuadPart < (1 << 30)) {
        data = malloc((size_t)n.QuadPart + 1);
        if (data != NULL && !(ReadFile(h, data, (DWORD)n.QuadPart, &got, NULL) && got == (DWORD)n.QuadPart)) {
            free(data);
            data = NULL;
        }
    }
    CloseHandle(h);
    if (data != NULL) *size = got;
    return data;
}

/* Writes what a plug-in writes, and only that: the header's three fields
 * and the grid's points. */
static void SPYR_CALL Replay(const SpyrChar16* const* pathRef, SpyrPassRecord* record) {
    size_t size = 0;
    char* copy = *pathRef == NULL ? NULL : ReadWhole((const wchar_t*)*pathRef, &size);
    copyChecked = 1;
    if (*pathRef != NULL) wcsncpy(copyPath, (const wchar_t*)*pathRef, 4095);
    if (copy == NULL || size != expectedSize || memcmp(copy, expected, size) != 0) copyWrong = 1;
    free(copy);
    if (plugin != NULL) {
        plugin(pathRef, record);
        return;
    }
    record->SurfaceKind = replayed->SurfaceKind;
    record->ProfileCount = replayed->ProfileCount;
    record->RowCount = replayed->RowCount;
    for (int32_t u = 0; u < replayed->ProfileCount && u < SPYR_GRID_MAX; ++u)
        memcpy(record->Grid[u], replayed->Grid[u], (size_t)replayed->RowCount * sizeof(SpyrDbl3D));
}

static char* Utf8(const wchar_t* text) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, NULL, 0, NULL, NULL);
    char* out = malloc((size_t)n);
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out, n, NULL, NULL);
    return out;
}

static int Write(const wchar_t* dir, const char* name, const char* data, size_t size) {
    wchar_t path[4096];
    swprintf(path, 4096, L"%ls\\%hs", dir, name);
    const HANDLE h = CreateFileW(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    DWORD wrote = 0;
    const BOOL ok = h != INVALID_HANDLE_VALUE && WriteFile(h, data, (DWORD)size, &wrote, NULL) && wrote == size;
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    return ok;
}

static int Failed(const char* what, spyr_error* error) {
    printf("FAIL %s: %s\n", what, error != NULL ? spyr_error_message(error) : "no error given");
    spyr_error_free(error);
    return 1;
}

int wmain(int argc, wchar_t** argv) {
    if (argc == 3 && wcscmp(argv[1], L"read") == 0) {
        spyr_error* error = NULL;
        char* settings = spyr_read_settings(Utf8(argv[2]), ".", &error);
        printf("%s: %s\n", settings != NULL ? "read" : spyr_error_name(error),
               settings != NULL ? settings : spyr_error_message(error));
        return 0;
    }
    if (argc != 5 && argc != 6) {
        fprintf(stderr, "usage: MeshHost.exe RECORD SETTINGS|- SCALE OUT [TEXT]\n");
        return 2;
    }
    size_t recordSize = 0;
    const size_t nameSize = wcslen(argv[1]);
    if (nameSize > 4 && _wcsicmp(argv[1] + nameSize - 4, L".dll") == 0) {
        const HMODULE lib = LoadLibraryW(argv[1]);
        const FARPROC exec = lib != NULL ? GetProcAddress(lib, "PluginExecHQ2") : NULL;
        memcpy(&plugin, &exec, sizeof exec);
        recordSize = sizeof(SpyrPassRecord);
    } else {
        replayed = (SpyrPassRecord*)ReadWhole(argv[1], &recordSize);
    }
    const int fromText = wcscmp(argv[2], L"-") == 0;
    expected = ReadWhole(fromText && argc == 6 ? argv[5] : argv[2], &expectedSize);
    if ((replayed == NULL && plugin == NULL) || recordSize != sizeof(SpyrPassRecord) || expected == NULL) {
        printf("FAIL setup: cannot read the record or the settings\n");
        return 1;
    }
    const double scale = wcstod(argv[3], NULL);
    spyr_error* error = NULL;
    char* settingsPath = Utf8(argv[2]);
    spyr_coil* coil = fromText ? spyr_coil_generate_text(Replay, expected, expectedSize, scale, &error)
                               : spyr_coil_generate(Replay, settingsPath, scale, &error);
    if (coil == NULL) return Failed("spyr_coil_generate", error);
    if (!copyChecked || copyWrong) {
        printf("FAIL the plug-in's settings copy: %s\n", copyChecked ? "not the settings' bytes" : "never made");
        return 1;
    }
    /* Where the copy was, and that it is gone. */
    char* copyName = Utf8(copyPath);
    printf("copy %s %s\n", copyName, GetFileAttributesW(copyPath) == INVALID_FILE_ATTRIBUTES ? "removed" : "left");
    free(copyName);
    const char* facts = spyr_coil_facts(coil);
    if (facts == NULL || !Write(argv[4], "facts.json", facts, strlen(facts))) return Failed("facts", NULL);
    char* settings = fromText ? spyr_read_settings_text(expected, expectedSize, ".", &error)
                              : spyr_read_settings(settingsPath, ".", &error);
    if (settings == NULL) return Failed("spyr_read_settings", error);
    if (!Write(argv[4], "settings.json", settings, strlen(settings))) return Failed("settings.json", NULL);
    spyr_free(settings);
    for (size_t i = 0; spyr_output_format(i) != NULL; ++i) {
        const char* format = spyr_output_format(i);
        size_t size = 0;
        const char* bytes = spyr_coil_export(coil, format, &size, &error);
        if (bytes == NULL) return Failed(format, error);
        char name[64];
        snprintf(name, sizeof name, "coil.%s", format);
        if (!Write(argv[4], name, bytes, size)) return Failed(name, NULL);
    }
    spyr_coil_free(coil);
    printf("done\n");
    return 0;
}
