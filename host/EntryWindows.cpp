// spyr.exe's entry: the arguments as Windows gives them, UTF-16, turned to
// the UTF-8 that the options code reads; what spyr prints goes out as the
// same bytes as on Linux (no CR added), and a console shows it as UTF-8.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/Entry.h"

namespace {

UINT g_consoleCodePage = 0;

void RestoreConsole() {
    if (g_consoleCodePage != 0) ::SetConsoleOutputCP(g_consoleCodePage);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> utf8(static_cast<std::size_t>(argc));
    for (int i = 0; i < argc; ++i) {
        const int size = static_cast<int>(std::wcslen(argv[i]));
        if (size == 0) continue;
        const int n = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, argv[i], size, nullptr, 0, nullptr, nullptr);
        if (n <= 0) {
            // An unpaired surrogate has no UTF-8: no file name or value of
            // spyr's can hold one.
            std::fprintf(stderr, "spyr: argument %d is not UTF-16 text (it holds an unpaired surrogate)\n", i);
            return 2;
        }
        utf8[static_cast<std::size_t>(i)].resize(static_cast<std::size_t>(n));
        ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, argv[i], size, &utf8[static_cast<std::size_t>(i)][0], n,
                              nullptr, nullptr);
    }
    std::vector<char*> args;
    for (std::string& a : utf8) args.push_back(&a[0]);
    args.push_back(nullptr);

    ::_setmode(_fileno(stdout), _O_BINARY);
    ::_setmode(_fileno(stderr), _O_BINARY);
    g_consoleCodePage = ::GetConsoleOutputCP();
    if (g_consoleCodePage != 0 && ::SetConsoleOutputCP(CP_UTF8)) std::atexit(RestoreConsole);
    const int status = spyr_host::SpyrMain(argc, args.data());
    RestoreConsole();
    return status;
}
