#pragma once

#include "common/Logger.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <chrono>
#include <thread>

// Threads of this process, as the kernel counts them.
inline int processThreadCount()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("Threads:"))
            return line.mid(8).trimmed().toInt();
    }
    return -1;
}

// Collects the log lines written while it lives (from any thread).
class LogCapture
{
public:
    LogCapture()
    {
        m_connection = QObject::connect(Logger::instance(), &Logger::signalOnLogAppend, Logger::instance(),
                                        [this](const QString& line) {
                                            QMutexLocker lock(&m_mutex);
                                            m_lines << line;
                                        },
                                        Qt::DirectConnection);
    }
    ~LogCapture() { QObject::disconnect(m_connection); }

    QStringList matching(const QString& text) const
    {
        QMutexLocker lock(&m_mutex);
        return m_lines.filter(text);
    }
    int count(const QString& text) const { return int(matching(text).size()); }

private:
    mutable QMutex m_mutex;
    QStringList m_lines;
    QMetaObject::Connection m_connection;
};

// Blocks each caller until `total` callers have arrived, or gives false after
// the time-out: proof that that many threads run at the same time.
class Rendezvous
{
public:
    explicit Rendezvous(int total) : m_total(total) {}
    bool arriveAndWait(int timeoutMs = 5000)
    {
        m_arrived.fetch_add(1);
        for (int waited = 0; waited < timeoutMs; ++waited) {
            if (m_arrived.load() >= m_total)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

private:
    int m_total;
    std::atomic<int> m_arrived{0};
};
