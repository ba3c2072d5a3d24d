/*
 * The signal handler only writes one type byte per SIGINT or SIGTERM into a pipe. A detached
 * thread reads the bytes and calls the installed handler there. When the handler is absent or
 * returns false, that thread restores the default action and raises the signal again.
 */
#include "platform/ConsoleControl.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace {

std::atomic<ConsoleControl::Handler> installedHandler{nullptr};
int wakePipe[2] = {-1, -1};

void onSignal(int signalNumber)
{
    // write() may change errno, and the interrupted code must see its own value again.
    const int savedErrno = errno;
    const char type = signalNumber == SIGINT ? char(ConsoleControl::CtrlC) : char(ConsoleControl::Close);
    [[maybe_unused]] const ssize_t written = ::write(wakePipe[1], &type, 1);
    errno = savedErrno;
}

void dispatchLoop()
{
    for (;;) {
        char type = 0;
        const ssize_t got = ::read(wakePipe[0], &type, 1);
        if (got < 0 && errno == EINTR)
            continue;
        // End of file or a read error ends the dispatch thread for good.
        if (got != 1)
            return;
        const ConsoleControl::Handler handler = installedHandler.load();
        if (handler && handler(quint32(type)))
            continue;
        const int signalNumber = type == ConsoleControl::CtrlC ? SIGINT : SIGTERM;
        // Restoring the default first makes the raise end the process instead of coming back to
        // onSignal.
        std::signal(signalNumber, SIG_DFL);
        std::raise(signalNumber);
    }
}

} // namespace

bool ConsoleControl::setHandler(Handler handler)
{
    installedHandler = handler;
    // The static initialiser runs once per process; later calls only swap the handler, and they
    // return the first call's result.
    static const bool installed = [] {
        if (::pipe2(wakePipe, O_CLOEXEC) != 0)
            return false;
        std::thread(dispatchLoop).detach();
        struct sigaction action = {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        return ::sigaction(SIGINT, &action, nullptr) == 0 && ::sigaction(SIGTERM, &action, nullptr) == 0;
    }();
    return installed;
}
