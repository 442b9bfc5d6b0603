/*
 * A Windows host of libSpyr.dll, for the tests under Wine: loads the DLL
 * with LoadLibraryW, finds the three entry points by their plain names with
 * GetProcAddress and calls them as a host does; on 32-bit x86 through the
 * stdcall probe (StdcallProbe.S), which checks what the callee leaves
 * behind. Written in C on kernel32 alone, as a host's own loader would be.
 *
 *   WineHost.exe DLL JOBS          runs the jobs, one a line (below)
 *   WineHost.exe hold-exclusive PATH | hold-deny-read PATH
 *                                   holds the file open, exclusively locked
 *                                   or shared for writing only, prints
 *                                   "held" and waits for a line on stdin
 *
 * Paths in jobs and arguments are the hex of their UTF-16 units (4 digits
 * each), so that any sequence of units, unpaired surrogates too, can be
 * named; "~" is the empty path, "-" the null path pointer. Jobs:
 *   exec PATH OUT [hostile]   the record of one PluginExecHQ2 into the file
 *                             OUT (hex too), the record filled with 0xA5
 *                             first; hostile: the caller's x87 and MXCSR
 *                             round upward with exceptions unmasked
 *   copy TO FROM              CopyFileW, to make files Unix cannot name;
 *                             prints "copied" or "not copied"
 *   pipe PATH                 a named pipe's server end at PATH, kept open
 *   ident                     the name and registration values, printed
 * Any fault found prints "FAIL ..." and the exit status is 1.
 */
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include "spyr.h"

#if defined(__i386__)
struct AbiState {
    void* fn;
    uint32_t savedEsp;
    uint32_t espBefore; /* at the call, arguments pushed */
    uint32_t espAfter;  /* right after the return */
    uint32_t ebx, esi, edi, ebp, eax;
    uint16_t cwBefore, cwAfter;
    uint32_t mxcsrBefore, mxcsrAfter;
};
extern struct AbiState spyr_abi_state;
extern uint32_t spyr_abi_misalign;
void spyr_abi_call(void* fn, const uint32_t* args, uint32_t nargs);
SPYR_STATIC_ASSERT(offsetof(struct AbiState, espBefore) == 8 && offsetof(struct AbiState, eax) == 32 &&
                       offsetof(struct AbiState, cwBefore) == 36 && offsetof(struct AbiState, mxcsrAfter) == 44,
                   "layout shared with StdcallProbe.S");
#endif

static int failures;

static void Fail(const char* what, const char* detail) {
    printf("FAIL %s: %s\n", what, detail);
    ++failures;
}

static uint16_t X87Control(void) {
    uint16_t cw;
    __asm__ volatile("fnstcw %0" : "=m"(cw));
    return cw;
}
static void SetX87Control(uint16_t cw) { __asm__ volatile("fldcw %0" : : "m"(cw)); }
static uint32_t Mxcsr(void) {
    uint32_t m;
    __asm__ volatile("stmxcsr %0" : "=m"(m));
    return m;
}
static void SetMxcsr(uint32_t m) { __asm__ volatile("ldmxcsr %0" : : "m"(m)); }

/* Upward rounding; invalid, zero-divide and overflow unmasked. */
enum { kHostileX87 = 0x0B72, kHostileMxcsr = 0x5980 };

/* Hex UTF-16 units to a NUL-terminated wide string; null on bad hex. */
static wchar_t* FromHex(const char* hex) {
    const size_t n = strcmp(hex, "~") == 0 ? 0 : strlen(hex);
    if (n % 4 != 0) return NULL;
    wchar_t* out = HeapAlloc(GetProcessHeap(), 0, (n / 4 + 1) * sizeof *out);
    for (size_t i = 0; out != NULL && i < n / 4; ++i) {
        unsigned v = 0;
        for (size_t j = 0; j < 4; ++j) {
            const char c = hex[4 * i + j];
            const unsigned d = c >= '0' && c <= '9'   ? (unsigned)(c - '0')
                               : c >= 'a' && c <= 'f' ? (unsigned)(c - 'a' + 10)
                                                      : 16;
            if (d == 16) return NULL;
            v = v << 4 | d;
        }
        out[i] = (wchar_t)v;
    }
    if (out != NULL) out[n / 4] = 0;
    return out;
}

typedef struct {
    PluginNameHQ2Fn name;
    PluginRgstHQ2Fn rgst;
    PluginExecHQ2Fn exec;
} Plugin;

/* The record at the end of its pages, a page no one may touch after it: a
 * write past the record faults. */
static SpyrPassRecord* GuardedRecord(void) {
    SYSTEM_INFO si;
    GetSystemInfo(&si);
    const size_t page = si.dwPageSize;
    const size_t pages = (sizeof(SpyrPassRecord) + page - 1) / page;
    char* base = VirtualAlloc(NULL, (pages + 1) * page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    DWORD old;
    if (base == NULL || !VirtualProtect(base + pages * page, page, PAGE_NOACCESS, &old)) return NULL;
    return (SpyrPassRecord*)(base + pages * page - sizeof(SpyrPassRecord));
}

#if defined(__i386__)
/* A function's address as data, for the probe. */
static void* Address(const void* function, size_t size) {
    void* at;
    memcpy(&at, function, size);
    return at;
}

static uint32_t Word(const void* p) { return (uint32_t)(uintptr_t)p; }

/* One call through the probe: the bytes popped, the callee-saved registers
 * and the caller's control registers checked; EAX back. */
static uint32_t Probe(const char* what, void* fn, const uint32_t* args, uint32_t nargs, int returnsZero) {
    spyr_abi_call(fn, args, nargs);
    const struct AbiState* s = &spyr_abi_state;
    char detail[160];
    if (s->espAfter - s->espBefore != 4 * nargs) {
        snprintf(detail, sizeof detail, "popped %u bytes, not %u", s->espAfter - s->espBefore, 4 * nargs);
        Fail(what, detail);
    }
    if (s->ebx != 0x0BADB0B1u || s->esi != 0x0BADB0B2u || s->edi != 0x0BADB0B3u || s->ebp != 0x0BADB0B4u) {
        snprintf(detail, sizeof detail, "callee-saved registers changed: ebx %08x esi %08x edi %08x ebp %08x", s->ebx,
                 s->esi, s->edi, s->ebp);
        Fail(what, detail);
    }
    if (s->cwAfter != s->cwBefore || s->mxcsrAfter != s->mxcsrBefore) {
        snprintf(detail, sizeof detail, "x87 control %04x -> %04x, MXCSR %08x -> %08x", s->cwBefore, s->cwAfter,
                 s->mxcsrBefore, s->mxcsrAfter);
        Fail(what, detail);
    }
    if (returnsZero && s->eax != 0) {
        snprintf(detail, sizeof detail, "EAX %08x, not 0 in all 32 bits", s->eax);
        Fail(what, detail);
    }
    return s->eax;
}
#endif

static void Exec(const Plugin* p, const wchar_t* path, SpyrPassRecord* record) {
    const SpyrChar16* const pathRef = (const SpyrChar16*)path;
#if defined(__i386__)
    const uint32_t args[2] = {Word(&pathRef), Word(record)};
    /* Each call at the next of the four alignments. */
    static uint32_t calls;
    spyr_abi_misalign = 4 * (calls++ % 4);
    Probe("PluginExecHQ2", Address(&p->exec, sizeof p->exec), args, 2, 0);
#else
    const uint16_t cw = X87Control();
    const uint32_t mxcsr = Mxcsr();
    p->exec(&pathRef, record);
    if (X87Control() != cw || Mxcsr() != mxcsr) Fail("PluginExecHQ2", "the caller's x87 or MXCSR state changed");
#endif
}

static int WriteFileWhole(const wchar_t* path, const void* data, size_t size) {
    const HANDLE h = CreateFileW(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    DWORD wrote = 0;
    const BOOL ok = h != INVALID_HANDLE_VALUE && WriteFile(h, data, (DWORD)size, &wrote, NULL) && wrote == size;
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    return ok;
}

static void Ident(const Plugin* p) {
    const SpyrChar16 *maker = NULL, *suffix = NULL, *code = NULL, *id = NULL;
    int32_t zero = -1;
    double date = 0;
#if defined(__i386__)
    const SpyrChar16* name =
        (const SpyrChar16*)(uintptr_t)Probe("PluginNameHQ2", Address(&p->name, sizeof p->name), NULL, 0, 0);
    const uint32_t args[6] = {Word(&maker), Word(&suffix), Word(&code), Word(&id), Word(&zero), Word(&date)};
    const uint32_t rc = Probe("PluginRgstHQ2", Address(&p->rgst, sizeof p->rgst), args, 6, 1);
#else
    const SpyrChar16* name = p->name();
    const uint32_t rc = p->rgst(&maker, &suffix, &code, &id, &zero, &date);
#endif
    char text[5][64];
    const SpyrChar16* strings[5] = {name, maker, suffix, code, id};
    for (int i = 0; i < 5; ++i) {
        size_t k = 0;
        for (; strings[i] != NULL && strings[i][k] != 0 && k < 63; ++k) text[i][k] = (char)strings[i][k];
        text[i][k] = '\0';
    }
    unsigned char dateBytes[8];
    memcpy(dateBytes, &date, 8);
    printf("ident name=%s maker=%s suffix=%s code=%s id=%s zero=%ld rc=%u date=", text[0], text[1], text[2], text[3],
           text[4], (long)zero, (unsigned)rc);
    for (int i = 7; i >= 0; --i) printf("%02X", dateBytes[i]);
    printf("\n");
}

static int Hold(const char* mode, const char* hexPath) {
    const wchar_t* path = FromHex(hexPath);
    const int exclusive = strcmp(mode, "hold-exclusive") == 0;
    /* Locked: others may open it, but not read the locked bytes. Deny-read:
     * others may open it for writing only. */
    const DWORD share = exclusive ? FILE_SHARE_READ | FILE_SHARE_WRITE : FILE_SHARE_WRITE;
    const HANDLE h = path == NULL ? INVALID_HANDLE_VALUE
                                  : CreateFileW(path, GENERIC_READ | GENERIC_WRITE, share, NULL, OPEN_EXISTING,
                                                FILE_ATTRIBUTE_NORMAL, NULL);
    OVERLAPPED at = {0};
    if (h == INVALID_HANDLE_VALUE || (exclusive && !LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY,
                                                               0, MAXDWORD, MAXDWORD, &at))) {
        printf("cannot hold the file (error %lu)\n", GetLastError());
        return 1;
    }
    printf("held\n");
    fflush(stdout);
    char line[8];
    (void)fgets(line, sizeof line, stdin);
    CloseHandle(h);
    return 0;
}

int wmain(int argc, wchar_t** argv) {
    if (argc == 3 && (wcscmp(argv[1], L"hold-exclusive") == 0 || wcscmp(argv[1], L"hold-deny-read") == 0)) {
        char mode[32], hex[4096];
        WideCharToMultiByte(CP_UTF8, 0, argv[1], -1, mode, sizeof mode, NULL, NULL);
        WideCharToMultiByte(CP_UTF8, 0, argv[2], -1, hex, sizeof hex, NULL, NULL);
        return Hold(mode, hex);
    }
    if (argc != 3) {
        fprintf(stderr, "usage: WineHost.exe DLL JOBS\n");
        return 2;
    }
    const HMODULE lib = LoadLibraryW(argv[1]);
    if (lib == NULL) {
        printf("FAIL LoadLibraryW: error %lu\n", GetLastError());
        return 1;
    }
    Plugin p;
    const FARPROC name = GetProcAddress(lib, "PluginNameHQ2");
    const FARPROC rgst = GetProcAddress(lib, "PluginRgstHQ2");
    const FARPROC exec = GetProcAddress(lib, "PluginExecHQ2");
    memcpy(&p.name, &name, sizeof name);
    memcpy(&p.rgst, &rgst, sizeof rgst);
    memcpy(&p.exec, &exec, sizeof exec);
    if (p.name == NULL || p.rgst == NULL || p.exec == NULL) {
        printf("FAIL GetProcAddress: an entry point is not exported by its plain name\n");
        return 1;
    }
    SpyrPassRecord* record = GuardedRecord();
    FILE* jobs = _wfopen(argv[2], L"rb");
    if (record == NULL || jobs == NULL) {
        printf("FAIL setup: no record or no job file\n");
        return 1;
    }
    char line[16384];
    HANDLE pipes[8];
    int pipeCount = 0;
    while (fgets(line, sizeof line, jobs) != NULL) {
        char* words[4] = {NULL, NULL, NULL, NULL};
        int n = 0;
        for (char* w = strtok(line, " \r\n"); w != NULL && n < 4; w = strtok(NULL, " \r\n")) words[n++] = w;
        if (n == 0) continue;
        if (strcmp(words[0], "exec") == 0 && n >= 3) {
            const wchar_t* path = strcmp(words[1], "-") == 0 ? NULL : FromHex(words[1]);
            const wchar_t* out = FromHex(words[2]);
            const int hostile = n == 4 && strcmp(words[3], "hostile") == 0;
            memset(record, 0xA5, sizeof *record);
            const uint16_t cw = X87Control();
            const uint32_t mxcsr = Mxcsr();
            if (hostile) {
                SetX87Control(kHostileX87);
                SetMxcsr(kHostileMxcsr);
            }
            Exec(&p, path, record);
            if (hostile) {
                if (X87Control() != kHostileX87 || (Mxcsr() & ~0x3Fu) != kHostileMxcsr)
                    Fail("PluginExecHQ2", "the caller's hostile state was not given back");
                SetX87Control(cw);
                SetMxcsr(mxcsr);
            }
            if (out == NULL || !WriteFileWhole(out, record, sizeof *record)) Fail("exec", "cannot write the record");
        } else if (strcmp(words[0], "copy") == 0 && n == 3) {
            const wchar_t* to = FromHex(words[1]);
            const wchar_t* from = FromHex(words[2]);
            /* Said, not failed: a file system may refuse the name. */
            printf("%s\n", to != NULL && from != NULL && CopyFileW(from, to, FALSE) ? "copied" : "not copied");
        } else if (strcmp(words[0], "pipe") == 0 && n == 2 && pipeCount < 8) {
            const wchar_t* pipeName = FromHex(words[1]);
            pipes[pipeCount] = pipeName == NULL
                                   ? INVALID_HANDLE_VALUE
                                   : CreateNamedPipeW(pipeName, PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_NOWAIT, 4,
                                                      4096, 4096, 0, NULL);
            if (pipes[pipeCount] == INVALID_HANDLE_VALUE) Fail("pipe", "CreateNamedPipeW failed");
            ++pipeCount;
        } else if (strcmp(words[0], "ident") == 0) {
            Ident(&p);
        } else {
            Fail("jobs", words[0]);
        }
    }
    fclose(jobs);
    printf("%s\n", failures == 0 ? "done" : "failed");
    return failures == 0 ? 0 : 1;
}
