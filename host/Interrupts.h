// Every signal whose default action would end spyr (SIGKILL, which cannot
// be caught, apart): the handler only records it; the program acts on it at
// safe points and holds it back while outputs are committed, so that they
// stay all or nothing and no file of spyr's is left, then dies of it. A
// fault the processor raised itself (a real SIGSEGV, SIGBUS, SIGILL, SIGFPE)
// cannot wait and ends the process at once. SIGXFSZ is ignored, so that a
// file-size limit is a write error (EFBIG) with a message.
#ifndef SPYR_HOST_INTERRUPTS_H
#define SPYR_HOST_INTERRUPTS_H

#include <signal.h>

namespace spyr_host {

// Windows (InterruptsWindows.cpp) has a console handler, no signal masks,
// and no SIGPIPE: a closed pipe is a write error there.
#ifdef _WIN32
using HeldSignals = int;
#ifndef SIGPIPE
#define SIGPIPE 13
#endif
#else
using HeldSignals = sigset_t;
#endif

// Catches them, except those the process was started with ignored (nohup,
// background jobs) or handled by another (a sanitizer's), which stay so.
void CatchInterrupts();

// The first of them received so far, or 0.
int Interruption();

// Holds them back while it lives; one that arrives meanwhile is recorded
// when it ends.
class InterruptsHeld {
public:
    InterruptsHeld();
    ~InterruptsHeld();
    InterruptsHeld(const InterruptsHeld&) = delete;
    InterruptsHeld& operator=(const InterruptsHeld&) = delete;

private:
    HeldSignals previous_;
};

// While it lives, a signal ends a blocking call (EINTR) instead of letting
// it carry on: for writes to a FIFO, a terminal or standard output, which
// can wait for ever on their reader.
class InterruptsBreakCalls {
public:
    InterruptsBreakCalls();
    ~InterruptsBreakCalls();
    InterruptsBreakCalls(const InterruptsBreakCalls&) = delete;
    InterruptsBreakCalls& operator=(const InterruptsBreakCalls&) = delete;
};

// Once every target is in place the run is done: a signal recorded before
// or after changes nothing, and ActOnInterruption lets it pass.
void SettleInterruptions();

// The run ends by `sig` after all, settled or not: a closed pipe on
// standard output, which ends spyr as it ends the rest of a pipeline.
void EndBy(int sig);

// Once everything is cleaned up: death by the signal recorded, if there is
// one and the run was not settled. Returns otherwise.
void ActOnInterruption();

}  // namespace spyr_host

#endif
