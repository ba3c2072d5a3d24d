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

void Session::run()
{
    m_logger->writeInfo("%s, is running.", qUtf8Printable(name));
    bool first = true;
    while (!m_stop) {
        if (first)
            m_logger->writeInfo("%s, begin.", qUtf8Printable(name));
        first = false;
        // One second per pass, in slices, so a stop is seen promptly.
        for (int slice = 0; slice < 10 && !m_stop; ++slice)
            msleep(100);
    }
    m_logger->writeInfo("%s, quit.", qUtf8Printable(name));
}
