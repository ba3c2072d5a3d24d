#include "platform/NativeEventFilter.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};
struct sigaction previousTerm;

void onTerm(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
}

} // namespace

NativeEventFilter::NativeEventFilter(TraceSink trace, QObject *parent)
    : QObject(parent), m_trace(trace)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0)
        return;
    m_notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &NativeEventFilter::readSignal);
    struct sigaction action = {};
    action.sa_handler = onTerm;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, &previousTerm);
}

NativeEventFilter::~NativeEventFilter()
{
    if (!m_notifier)
        return;
    ::sigaction(SIGTERM, &previousTerm, nullptr);
    delete m_notifier;
    ::close(signalPipe[0]);
    ::close(signalPipe[1]);
    signalPipe[0] = signalPipe[1] = -1;
}

bool NativeEventFilter::nativeEventFilter(const QByteArray &, void *, qintptr *)
{
    // No window-system message ends a session here; SIGTERM does.
    return false;
}

void NativeEventFilter::readSignal()
{
    char byte = 0;
    if (::read(signalPipe[0], &byte, 1) == 1)
        sessionMessage(QueryEndSession);
}

void NativeEventFilter::endSession()
{
    // exit() only ends event loops already running: a signal read while start-up
    // still pumps events by hand (the splash screen waiting for the window) would
    // be lost, so wait for the main loop.
    if (QThread::currentThread()->loopLevel() > 0)
        QCoreApplication::exit(0);
    else
        QTimer::singleShot(10, this, &NativeEventFilter::endSession);
}

bool NativeEventFilter::sessionMessage(unsigned message)
{
    switch (message) {
    case QueryEndSession:
        if (m_trace)
            m_trace("NativeEventFilter Message: WM_QUERYENDSESSION");
        endSession();
        return true;
    case Quit:
        if (m_trace)
            m_trace("NativeEventFilter Message: WM_QUIT");
        return false;
    default:
        return false;
    }
}
