#pragma once

#include <csignal>

namespace orvalis {

// From this call on, SIGINT, SIGTERM and SIGHUP no longer end the process at once:
// the first is recorded, and the run stops at the next stage of its maps. A second
// one while the first is being handled ends the process at once by that signal,
// though never while a map's files are taking their names (see NamingSection).
void catchInterrupts();

// The number of the first interrupt signal received since catchInterrupts(), or 0.
// Safe to ask from any thread.
int pendingInterrupt();

// Ends the process by the signal with its default action, as if it had never been
// caught, so that a shell running the tool in a loop, or make, stops too.
[[noreturn]] void endByInterrupt(int signal);

// While one lives, a map's files are taking their names: an interrupt that would end
// the process at once waits until the last one is gone. On this thread the interrupt
// signals are blocked meanwhile.
class NamingSection {
public:
    NamingSection();
    ~NamingSection();
    NamingSection(const NamingSection&) = delete;
    NamingSection& operator=(const NamingSection&) = delete;

private:
    sigset_t saved{};
};

}  // namespace orvalis
