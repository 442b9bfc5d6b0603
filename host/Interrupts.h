// SIGINT, SIGTERM and SIGHUP: the handler only records the signal; the
// program acts on it at safe points and holds it back while outputs are
// committed, so that they stay all or nothing, then dies of it.
#ifndef SPYR_HOST_INTERRUPTS_H
#define SPYR_HOST_INTERRUPTS_H

#include <signal.h>

namespace spyr_host {

// Catches the three signals, except those the process was started with
// ignored (nohup, background jobs), which stay ignored.
void CatchInterrupts();

// The first of them received so far, or 0.
int Interruption();

// Holds the three back while it lives; one that arrives meanwhile is
// recorded when it ends.
class InterruptsHeld {
public:
    InterruptsHeld();
    ~InterruptsHeld();
    InterruptsHeld(const InterruptsHeld&) = delete;
    InterruptsHeld& operator=(const InterruptsHeld&) = delete;

private:
    sigset_t previous_;
};

// Once everything is cleaned up: the default action back for the three, so
// that a late one ends the process at once, and death by the one recorded
// if there is one. Returns when there is none.
void ActOnInterruption();

}  // namespace spyr_host

#endif
