// The handler that restores the terminal on a signal that ends the program; see signals.h.
#include "device/signals.h"

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <iterator>

namespace {

constexpr int max_restorers = 4;

// The signals other than the real-time ones whose default action ends the process.
constexpr int ending_signals[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT,
                                  SIGBUS,  SIGFPE,  SIGUSR1,   SIGSEGV, SIGUSR2, SIGPIPE,
                                  SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGVTALRM,
                                  SIGPROF, SIGIO,   SIGPWR,    SIGSYS};

// The one state record: the restorers, and what each signal had before the handler came.
struct SignalGuard {
    void (*restorers[max_restorers])() = {};
    volatile std::sig_atomic_t count = 0;
    bool installed = false;
    struct sigaction previous[NSIG] = {};
};

SignalGuard guard;

void on_ending_signal(int number, siginfo_t* info, void* context) {
    const int saved_errno = errno;
    for (int i = guard.count; i-- > 0;)
        guard.restorers[i]();
    errno = saved_errno;
    const struct sigaction& before = guard.previous[number];
    if ((before.sa_flags & SA_SIGINFO) != 0) {
        if (before.sa_sigaction != nullptr) before.sa_sigaction(number, info, context);
    } else if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN) {
        before.sa_handler(number);
    }
    struct sigaction usual {};
    usual.sa_handler = SIG_DFL;
    sigemptyset(&usual.sa_mask);
    sigaction(number, &usual, nullptr);
    raise(number);  // blocked while this handler runs; delivered, and fatal, when it returns
}

void install_for(int number) {
    struct sigaction before {};
    if (sigaction(number, nullptr, &before) != 0) return;
    if ((before.sa_flags & SA_SIGINFO) == 0 && before.sa_handler == SIG_IGN) return;
    guard.previous[number] = before;
    struct sigaction ours {};
    ours.sa_sigaction = on_ending_signal;
    // On the alternate stack where there is one, so that a stack overflow still restores; every
    // other signal waits until the handler is done.
    ours.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigfillset(&ours.sa_mask);
    sigaction(number, &ours, nullptr);
}

}  // namespace

void dev_restore_on_signal(void (*restore)()) {
    for (int i = 0; i < guard.count; ++i) {
        if (guard.restorers[i] == restore) return;
    }
    if (guard.count >= max_restorers) return;
    guard.restorers[guard.count] = restore;
    guard.count = guard.count + 1;
    if (guard.installed) return;
    guard.installed = true;
    for (int number : ending_signals)
        install_for(number);
    for (int number = SIGRTMIN; number <= SIGRTMAX; ++number)
        install_for(number);
}
