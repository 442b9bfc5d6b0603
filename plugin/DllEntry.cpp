// The Windows DLL's entry point, in place of the C runtime's: the plug-in
// needs none of its start-up (no C++ runtime, no threads of its own), only
// its load-time initialisers run. Their one call to the system, the user's
// decimal separator (GetLocaleInfoEx), is a kernel32 call, which a DLL may
// make in its process attach.
#include <stdlib.h>
#include <windows.h>

// The linker's lists of initialisers and finalisers (binutils' PE script):
// -1, the functions, then 0.
typedef void (*Initialiser)();
extern "C" Initialiser __CTOR_LIST__[];
extern "C" Initialiser __DTOR_LIST__[];

namespace {

// Exit handlers of the DLL's own, run when it is unloaded, as the C
// runtime's DLL start-up keeps them: mingw-w64's decimal conversion
// registers one, to free its locks. Calls come one at a time (the host
// makes one generation at a time).
typedef void(__cdecl* ExitHandler)();
ExitHandler exitHandlers[8];
size_t exitHandlerCount = 0;

// In reverse order of the list, as GCC's own start-up runs them.
void RunInitialisers() {
    size_t n = 0;
    while (__CTOR_LIST__[n + 1] != nullptr) ++n;
    for (; n > 0; --n) __CTOR_LIST__[n]();
}

void RunFinalisers() {
    while (exitHandlerCount > 0) exitHandlers[--exitHandlerCount]();
    for (size_t i = 1; __DTOR_LIST__[i] != nullptr; ++i) __DTOR_LIST__[i]();
}

}  // namespace

extern "C" int __cdecl atexit(ExitHandler handler) {
    if (exitHandlerCount == sizeof exitHandlers / sizeof *exitHandlers) return -1;
    exitHandlers[exitHandlerCount++] = handler;
    return 0;
}

extern "C" BOOL WINAPI SpyrDllEntry(HINSTANCE module, DWORD reason, LPVOID) {
    switch (reason) {
        case DLL_PROCESS_ATTACH:
            RunInitialisers();
            // The plug-in keeps no per-thread state: no call for each thread.
            ::DisableThreadLibraryCalls(module);
            break;
        case DLL_PROCESS_DETACH: RunFinalisers(); break;
        default: break;
    }
    return TRUE;
}
