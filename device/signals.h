// State that must not outlive the program, whatever ends it: the keyboard's mode, a picture on
// the terminal's alternate screen, a temporary output file not yet renamed (device/output.cpp).
//
// A restorer registered here runs when a signal arrives whose default action ends the process
// (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGUSR1, SIGALRM, SIGSEGV, the real-time signals,
// ...; SIGKILL cannot be caught). The signal then takes its course: the handler that was there
// before the first restorer came (a sanitizer's, say) runs, and the program ends by the signal
// as it would have without us, so that its parent sees the same status. Signals that are ignored
// when the first restorer is registered (SIGHUP under nohup) stay ignored, and one that is set to
// be ignored later is ignored.
#pragma once

// Adds `restore` to the restorers; they run in the reverse order of registration. `restore` runs
// inside a signal handler: it may only do what is safe there (write, tcsetattr, unlink, setting
// a volatile std::sig_atomic_t) and must do nothing when there is nothing to restore. Registering
// the same function again changes nothing. At most four restorers are kept.
void dev_restore_on_signal(void (*restore)());
