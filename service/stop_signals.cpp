/*
 * Carries SIGINT and SIGTERM into the Qt event loop over a socket pair: the handler writes a byte
 * to one end, and the notifier on the other reads it and emits stop_requested().
 */
#include "stop_signals.h"

#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int pipe_fds[2] = {-1, -1};

// Runs in signal context, where Qt calls are not allowed but write() is.
void on_signal(int) {
    const char byte = 1;
    [[maybe_unused]] auto written = ::write(pipe_fds[1], &byte, 1);
}

} // namespace

StopSignals::StopSignals(QObject* parent) : QObject(parent) {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pipe_fds) != 0)
        return;
    notifier_ = new QSocketNotifier(pipe_fds[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        char byte;
        [[maybe_unused]] auto got = ::read(pipe_fds[0], &byte, 1);
        emit stop_requested();
    });
    struct sigaction action = {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

StopSignals::~StopSignals() {
    // From here on a signal ends the process in the default way.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
}
