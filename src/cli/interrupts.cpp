#include "cli/interrupts.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>

namespace orvalis {

namespace {

constexpr int InterruptSignals[] = {SIGINT, SIGTERM, SIGHUP};

std::atomic<int> received{0};
// The number of naming sections alive, and the Ending bit once a second interrupt
// has asked for the process to end. One word, so that a section that starts after
// the bit is set sees it, and the handler that sets it sees every section before it.
std::atomic<unsigned> naming{0};
std::atomic<int> endingSignal{0};
constexpr unsigned Ending = 1u << 31;
static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<unsigned>::is_always_lock_free);

// Async-signal-safe: called from the handler as well.
[[noreturn]] void endNow(int signal) {
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    sigaction(signal, &plain, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
    // Not reached unless the signal is ignored where it is delivered; end anyway.
    _exit(128 + signal);
}

extern "C" void recordInterrupt(int signal) {
    int none = 0;
    if (received.compare_exchange_strong(none, signal)) {
        return;
    }
    endingSignal.store(signal);
    if ((naming.fetch_or(Ending) & ~Ending) == 0) {
        endNow(signal);
    }
}

sigset_t interruptSet() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : InterruptSignals) {
        sigaddset(&set, signal);
    }
    return set;
}

}  // namespace

void catchInterrupts() {
    struct sigaction action {};
    action.sa_handler = recordInterrupt;
    // Calls under way go on: the run looks at the record only between stages.
    action.sa_flags = SA_RESTART;
    // A second signal waits while the handler deals with the first.
    action.sa_mask = interruptSet();
    for (const int signal : InterruptSignals) {
        // A signal the tool was started with ignored, as a shell starts a background
        // job, stays ignored.
        struct sigaction before {};
        if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) {
            continue;
        }
        sigaction(signal, &action, nullptr);
    }
}

int pendingInterrupt() {
    return received.load();
}

void endByInterrupt(int signal) {
    endNow(signal);
}

NamingSection::NamingSection() {
    const sigset_t set = interruptSet();
    pthread_sigmask(SIG_BLOCK, &set, &saved);
    if ((naming.fetch_add(1) & Ending) != 0) {
        endNow(endingSignal.load());
    }
}

NamingSection::~NamingSection() {
    if (naming.fetch_sub(1) == (Ending | 1u)) {
        endNow(endingSignal.load());
    }
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
}

}  // namespace orvalis
