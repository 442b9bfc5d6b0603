#include "host/Interrupts.h"

#include <unistd.h>

namespace spyr_host {
namespace {

volatile sig_atomic_t g_signal = 0;

constexpr int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP};

sigset_t InterruptSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kInterrupts) sigaddset(&set, sig);
    return set;
}

void RecordInterrupt(int sig) {
    if (g_signal == 0) g_signal = sig;
}

}  // namespace

void CatchInterrupts() {
    for (int sig : kInterrupts) {
        struct sigaction old;
        if (::sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
        struct sigaction sa = {};
        sa.sa_handler = RecordInterrupt;
        sa.sa_mask = InterruptSet();
        sa.sa_flags = SA_RESTART;
        ::sigaction(sig, &sa, nullptr);
    }
}

int Interruption() { return g_signal; }

InterruptsHeld::InterruptsHeld() {
    const sigset_t set = InterruptSet();
    ::sigprocmask(SIG_BLOCK, &set, &previous_);
}

InterruptsHeld::~InterruptsHeld() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }

void ActOnInterruption() {
    for (int sig : kInterrupts) {
        struct sigaction old;
        if (::sigaction(sig, nullptr, &old) != 0 || old.sa_handler != RecordInterrupt) continue;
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
