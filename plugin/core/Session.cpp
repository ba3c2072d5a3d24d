#include "plugin/core/Session.h"

#include "common/Logger.h"

Session::Session(QObject *parent)
    : QThread(parent), m_logger(Logger::instance())
{
    m_logger->writeTrace("%s, create.", qUtf8Printable(name));
}

Session::~Session()
{
    m_logger->writeTrace("%s, destroy.", qUtf8Printable(name));
}

void Session::stop()
{
    QMutexLocker locker(&m_lock);
    m_stop = true;
    m_stopped.wakeAll();
}

void Session::run()
{
    m_logger->writeInfo("%s, is running.", qUtf8Printable(name));
    QMutexLocker locker(&m_lock);
    if (!m_stop) {
        locker.unlock();
        m_logger->writeInfo("%s, begin.", qUtf8Printable(name));
        locker.relock();
    }
    // One second per pass; a stop wakes it at once, so it need not wake
    // more often to see one.
    while (!m_stop)
        m_stopped.wait(&m_lock, 1000);
    locker.unlock();
    m_logger->writeInfo("%s, quit.", qUtf8Printable(name));
}
