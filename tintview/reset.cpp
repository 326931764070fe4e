#include "reset.h"

#include <csignal>

#include "system.h"

namespace tint {

static volatile sig_atomic_t ResetFd = -1;

static void PutBack() {
    if (ResetFd >= 0 && !WriteNow(ResetFd, ResetColours)) {
        // the terminal is gone: nothing is left to reset
    }
}

void ResetColoursOnSignals(int fd) {
    ResetFd = fd;
    TidyOnEndingEvents(PutBack, WriteEvents::Caught);
}

}  // namespace tint
