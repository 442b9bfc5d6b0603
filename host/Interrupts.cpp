#include "host/Interrupts.h"

#include <unistd.h>

#include <vector>

namespace spyr_host {
namespace {

volatile sig_atomic_t g_signal = 0;
volatile sig_atomic_t g_settled = 0;

// What the processor raises for the instruction it runs; sent by another
// process (kill, raise), they wait like the rest.
bool IsFault(int sig) { return sig == SIGSEGV || sig == SIGBUS || sig == SIGILL || sig == SIGFPE || sig == SIGTRAP; }

// Every signal whose default action ends the process, but SIGKILL and
// SIGXFSZ.
const std::vector<int>& Interrupts() {
    static const std::vector<int> signals = [] {
        std::vector<int> s = {SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,   SIGBUS,  SIGFPE, SIGUSR1, SIGSEGV,
                              SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,  SIGSYS};
#ifdef SIGSTKFLT
        s.push_back(SIGSTKFLT);
#endif
#ifdef SIGPWR
        s.push_back(SIGPWR);
#endif
#ifdef SIGRTMIN
        for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) s.push_back(sig);
#endif
        return s;
    }();
    return signals;
}

sigset_t InterruptSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : Interrupts()) sigaddset(&set, sig);
    return set;
}

void RecordInterrupt(int sig, siginfo_t* info, void*) {
    if (IsFault(sig) && info != nullptr && info->si_code > 0) {
        // Returning would run the faulting instruction again: with the
        // default action back, it ends the process.
        ::signal(sig, SIG_DFL);
        return;
    }
    if (g_signal == 0) g_signal = sig;
}

bool Ours(int sig) {
    struct sigaction old;
    return ::sigaction(sig, nullptr, &old) == 0 && (old.sa_flags & SA_SIGINFO) != 0 &&
           old.sa_sigaction == RecordInterrupt;
}

void Install(int sig, int flags) {
    struct sigaction sa = {};
    sa.sa_sigaction = RecordInterrupt;
    sa.sa_mask = InterruptSet();
    sa.sa_flags = SA_SIGINFO | flags;
    ::sigaction(sig, &sa, nullptr);
}

}  // namespace

void CatchInterrupts() {
    ::signal(SIGXFSZ, SIG_IGN);
    for (int sig : Interrupts()) {
        struct sigaction old;
        if (::sigaction(sig, nullptr, &old) != 0 || (old.sa_flags & SA_SIGINFO) != 0 || old.sa_handler != SIG_DFL) {
            continue;
        }
        Install(sig, SA_RESTART);
    }
}

int Interruption() { return g_signal; }

InterruptsHeld::InterruptsHeld() {
    const sigset_t set = InterruptSet();
    ::sigprocmask(SIG_BLOCK, &set, &previous_);
}

InterruptsHeld::~InterruptsHeld() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }

InterruptsBreakCalls::InterruptsBreakCalls() {
    for (int sig : Interrupts()) {
        if (Ours(sig)) Install(sig, 0);
    }
}

InterruptsBreakCalls::~InterruptsBreakCalls() {
    for (int sig : Interrupts()) {
        if (Ours(sig)) Install(sig, SA_RESTART);
    }
}

void SettleInterruptions() { g_settled = 1; }

void EndBy(int sig) {
    g_signal = sig;
    g_settled = 0;
}

void ActOnInterruption() {
    // Settled, the handlers stay: a late signal is recorded and changes
    // nothing.
    if (g_settled != 0) return;
    for (int sig : Interrupts()) {
        if (!Ours(sig)) continue;
        struct sigaction sa = {};
        sa.sa_handler = SIG_DFL;
        sigemptyset(&sa.sa_mask);
        ::sigaction(sig, &sa, nullptr);
    }
    const int sig = g_signal;
    if (sig == 0) return;
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(sig);
    ::_exit(128 + sig);  // not reached: the default action ends the process
}

}  // namespace spyr_host
