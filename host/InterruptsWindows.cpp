// Windows has no signals to catch from outside: a console's Ctrl+C and
// Ctrl+Break come to a handler on a thread of their own, which records
// them as SIGINT; closing the console, logging off and shutting down as
// SIGHUP, and there the handler waits for spyr's cleanup, since the system
// ends the process as soon as it returns. The program acts on them at the
// same safe points as on POSIX, and ends with the status a shell gives a
// death by the signal (128 + its number).
#include <windows.h>

#include <cstdlib>

#include "host/Interrupts.h"

namespace spyr_host {
namespace {

constexpr int kHangUp = 1;  // SIGHUP's number on POSIX

volatile LONG g_signal = 0;
volatile LONG g_settled = 0;
HANDLE g_cleaned = nullptr;

BOOL WINAPI RecordInterrupt(DWORD event) {
    const LONG sig = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? SIGINT : kHangUp;
    ::InterlockedCompareExchange(&g_signal, sig, 0);
    if (sig == kHangUp && g_cleaned != nullptr) ::WaitForSingleObject(g_cleaned, 4000);
    return TRUE;
}

}  // namespace

void CatchInterrupts() {
    g_cleaned = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ::SetConsoleCtrlHandler(RecordInterrupt, TRUE);
}

int Interruption() { return static_cast<int>(g_signal); }

// The handler only records: nothing is asked of it while outputs are
// committed, so there is nothing to hold.
InterruptsHeld::InterruptsHeld() : previous_(0) {}
InterruptsHeld::~InterruptsHeld() {}

// Console writes are not broken by Ctrl+C; a pipe without a reader fails.
InterruptsBreakCalls::InterruptsBreakCalls() {}
InterruptsBreakCalls::~InterruptsBreakCalls() {}

void SettleInterruptions() { ::InterlockedExchange(&g_settled, 1); }

void EndBy(int sig) {
    ::InterlockedExchange(&g_signal, sig);
    ::InterlockedExchange(&g_settled, 0);
}

void ActOnInterruption() {
    if (g_cleaned != nullptr) ::SetEvent(g_cleaned);
    if (g_settled != 0) return;
    const int sig = Interruption();
    if (sig == 0) return;
    // exit, not ExitProcess: standard output flushed, the console's code
    // page given back.
    std::exit(128 + sig);
}

}  // namespace spyr_host
