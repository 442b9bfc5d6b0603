/*
 * A stand-in libSpyr for spyr.exe under Wine: its name and registration are
 * the real libSpyr.dll's (loaded from the stand-in's own folder),
 * and the coil it writes is the record in the file SPYR_REPLAY_RECORD (a
 * Linux plug-in's record), so that spyr.exe's own work on the same record
 * as Linux spyr's is compared alone. On 32-bit Windows, stdcall as the
 * real one is, exported by the plain names.
 */
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include "spyr.h"

static int anchor;

static HMODULE Real(void) {
    static HMODULE real;
    if (real != NULL) return real;
    HMODULE self = NULL;
    wchar_t path[4096];
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       (const wchar_t*)(void*)&anchor, &self);
    DWORD n = GetModuleFileNameW(self, path, 4000);
    while (n > 0 && path[n - 1] != L'\\') --n;
    wcscpy(path + n, L"libSpyr.dll");
    real = LoadLibraryW(path);
    return real;
}

__declspec(dllexport) const SpyrChar16* SPYR_CALL PluginNameHQ2(void) {
    const FARPROC found = GetProcAddress(Real(), "PluginNameHQ2");
    PluginNameHQ2Fn name;
    memcpy(&name, &found, sizeof name);
    return name();
}

__declspec(dllexport) uint32_t SPYR_CALL
    PluginRgstHQ2(const SpyrChar16** maker, const SpyrChar16** product, const SpyrChar16** code,
                  const SpyrChar16** plugin, int32_t* zero, double* date) {
    const FARPROC found = GetProcAddress(Real(), "PluginRgstHQ2");
    PluginRgstHQ2Fn rgst;
    memcpy(&rgst, &found, sizeof rgst);
    return rgst(maker, product, code, plugin, zero, date);
}

__declspec(dllexport) void SPYR_CALL PluginExecHQ2(const SpyrChar16* const* pathRef, SpyrPassRecord* record) {
    (void)pathRef;
    wchar_t file[4096];
    if (GetEnvironmentVariableW(L"SPYR_REPLAY_RECORD", file, 4096) == 0) return;
    const HANDLE h = CreateFileW(file, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    if (h == INVALID_HANDLE_VALUE) return;
    SpyrPassRecord* replayed = malloc(sizeof *replayed);
    DWORD got = 0;
    if (replayed != NULL && ReadFile(h, replayed, (DWORD)sizeof *replayed, &got, NULL) && got == sizeof *replayed) {
        /* What a plug-in writes, and only that. */
        record->SurfaceKind = replayed->SurfaceKind;
        record->ProfileCount = replayed->ProfileCount;
        record->RowCount = replayed->RowCount;
        for (int32_t u = 0; u < replayed->ProfileCount && u < SPYR_GRID_MAX; ++u)
            memcpy(record->Grid[u], replayed->Grid[u], (size_t)replayed->RowCount * sizeof(SpyrDbl3D));
    }
    free(replayed);
    CloseHandle(h);
}
