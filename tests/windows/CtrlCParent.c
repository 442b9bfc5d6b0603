/* Ctrl+C for spyr.exe as a console gives it: this parent makes a console of
 * its own, starts spyr.exe in it (the same process group), and once
 * WATCH_DIR holds AT entries (spyr's staged files appearing beside the
 * targets) sends CTRL_C_EVENT to everyone on the console with
 * GenerateConsoleCtrlEvent. AT below 0: never. spyr.exe's TMP and TEMP are
 * TMP_DIR, its standard output and error go to OUT and ERR.
 *
 * Under Wine 8 this is the one way found to reach a program's console
 * handler: a console of the parent's own (FreeConsole, AllocConsole), the
 * parent's own handler rather than SetConsoleCtrlHandler(NULL, TRUE),
 * whose ignoring of Ctrl+C the child would inherit, and the event sent to
 * group 0. CTRL_BREAK_EVENT is refused there, and a new process group
 * ignores Ctrl+C, on Windows as documented.
 *
 * usage: spyr_wine_ctrl_c_parent WATCH_DIR AT TMP_DIR OUT ERR SPYR.EXE ARGS...
 * prints "sent at N" or "not sent", then "status S". */
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

static BOOL WINAPI Ignore(DWORD event) {
    (void)event;
    return TRUE;
}

static long CountEntries(const wchar_t* dir) {
    wchar_t pattern[MAX_PATH + 8];
    WIN32_FIND_DATAW found;
    long n = 0;
    swprintf(pattern, sizeof pattern / sizeof *pattern, L"%ls\\*", dir);
    HANDLE h = FindFirstFileW(pattern, &found);
    if (h == INVALID_HANDLE_VALUE) return 0;
    do {
        if (wcscmp(found.cFileName, L".") != 0 && wcscmp(found.cFileName, L"..") != 0) ++n;
    } while (FindNextFileW(h, &found));
    FindClose(h);
    return n;
}

static HANDLE Output(const wchar_t* path) {
    SECURITY_ATTRIBUTES inherit;
    inherit.nLength = sizeof inherit;
    inherit.lpSecurityDescriptor = NULL;
    inherit.bInheritHandle = TRUE;
    return CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, NULL);
}

/* The arguments as one command line, each quoted (the tests' have no
 * quotes of their own). */
static wchar_t* CommandLine(int argc, wchar_t** argv) {
    size_t size = 1;
    for (int i = 0; i < argc; ++i) size += wcslen(argv[i]) + 3;
    wchar_t* line = calloc(size, sizeof *line);
    if (line == NULL) return NULL;
    for (int i = 0; i < argc; ++i) {
        if (i > 0) wcscat(line, L" ");
        wcscat(line, L"\"");
        wcscat(line, argv[i]);
        wcscat(line, L"\"");
    }
    return line;
}

int wmain(int argc, wchar_t** argv) {
    if (argc < 7) {
        fprintf(stderr, "usage: spyr_wine_ctrl_c_parent WATCH_DIR AT TMP_DIR OUT ERR SPYR.EXE ARGS...\n");
        return 2;
    }
    const wchar_t* watch = argv[1];
    const long at = wcstol(argv[2], NULL, 10);
    wchar_t* line = CommandLine(argc - 6, argv + 6);
    HANDLE out = Output(argv[4]), err = Output(argv[5]);
    if (line == NULL || out == INVALID_HANDLE_VALUE || err == INVALID_HANDLE_VALUE) {
        fprintf(stderr, "cannot make the command line or the output files\n");
        return 2;
    }
    /* What this prints goes to the handles it was started with, kept
     * before the console changes. */
    FILE* report = stdout;
    if (!FreeConsole() || !AllocConsole()) {
        fprintf(report, "no console of its own: %lu\n", GetLastError());
        return 2;
    }
    SetConsoleCtrlHandler(Ignore, TRUE);
    SetEnvironmentVariableW(L"TMP", argv[3]);
    SetEnvironmentVariableW(L"TEMP", argv[3]);

    STARTUPINFOW start;
    ZeroMemory(&start, sizeof start);
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = NULL;
    start.hStdOutput = out;
    start.hStdError = err;
    PROCESS_INFORMATION child;
    if (!CreateProcessW(argv[6], line, NULL, NULL, TRUE, 0, NULL, NULL, &start, &child)) {
        fprintf(report, "cannot start %ls: %lu\n", argv[6], GetLastError());
        return 2;
    }
    long seen = -1;
    while (WaitForSingleObject(child.hProcess, 0) == WAIT_TIMEOUT) {
        if (at < 0) {
            WaitForSingleObject(child.hProcess, INFINITE);
            break;
        }
        const long n = CountEntries(watch);
        if (n >= at) {
            if (!GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) {
                fprintf(report, "GenerateConsoleCtrlEvent failed: %lu\n", GetLastError());
                return 2;
            }
            seen = n;
            WaitForSingleObject(child.hProcess, INFINITE);
            break;
        }
        Sleep(1);
    }
    DWORD status = 0;
    GetExitCodeProcess(child.hProcess, &status);
    if (seen >= 0)
        fprintf(report, "sent at %ld\n", seen);
    else
        fprintf(report, "not sent\n");
    fprintf(report, "status %lu\n", status);
    fflush(report);
    return 0;
}
