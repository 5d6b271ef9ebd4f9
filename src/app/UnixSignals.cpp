#include "app/UnixSignals.h"

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Signals arrive on any thread at any moment; the handler only writes the signal's
// number as a byte that the event loop then reads (the self-pipe pattern).
int gSignalPipe[2] = {-1, -1};

void onUnixSignal(int number) {
    const char byte = char(number);
    [[maybe_unused]] const ssize_t n = ::write(gSignalPipe[0], &byte, 1);
}

void catchSignal(int number) {
    struct sigaction action = {};
    action.sa_handler = onUnixSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(number, &action, nullptr);
}

} // namespace

UnixSignals::UnixSignals() {
    // Neither end blocks: a burst of signals never stalls the handler, and the event
    // loop reads what is there.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, gSignalPipe) != 0)
        return;
    notifier_ = std::make_unique<QSocketNotifier>(gSignalPipe[1], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &UnixSignals::onSignal);
    catchSignal(SIGINT);
    catchSignal(SIGTERM);
}

UnixSignals::~UnixSignals() {
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGHUP, SIG_DFL);
}

void UnixSignals::CatchReload() {
    if (notifier_)
        catchSignal(SIGHUP);
}

void UnixSignals::onSignal() {
    bool stop = false;
    bool reload = false;
    char byte = 0;
    // Reloads asked for while one ran are one reload.
    while (::read(gSignalPipe[1], &byte, 1) == 1) {
        stop = stop || byte != char(SIGHUP);
        reload = reload || byte == char(SIGHUP);
    }
    if (!stop) {
        if (reload)
            Q_EMIT reloadRequested();
        return;
    }
    // One orderly stop; a second signal while it runs changes nothing.
    notifier_->setEnabled(false);
    Q_EMIT stopRequested();
}
