/*
 * Keeps every line the shared Logger emits in memory for tests. The constructor raises the logger
 * to all levels, stops console echo, and appends each line under a mutex. count, size and since
 * read that list under the same mutex, so since(size()) taken before a step returns just the lines
 * the step logged.
 */
#pragma once

#include "common/Logger.h"

#include <QMutex>
#include <QMutexLocker>
#include <QStringList>

// Every line the process Logger writes, from any thread, at every level.
class LogCollector
{
public:
    LogCollector()
    {
        Logger *logger = Logger::instance();
        logger->level = Logger::All;
        logger->consoleEcho = false;
        // A direct connection runs the lambda on whichever thread logs, which is why the list is
        // locked.
        QObject::connect(logger, &Logger::signalOnLogAppend, logger, [this](const QString &line) {
            QMutexLocker locker(&m_lock);
            m_lines << line;
        }, Qt::DirectConnection);
    }
    // Lines that hold the text.
    int count(const QString &text) const
    {
        QMutexLocker locker(&m_lock);
        int n = 0;
        for (const QString &line : m_lines)
            n += line.contains(text) ? 1 : 0;
        return n;
    }
    int size() const { QMutexLocker locker(&m_lock); return int(m_lines.size()); }
    QStringList since(int first) const { QMutexLocker locker(&m_lock); return m_lines.mid(first); }

private:
    mutable QMutex m_lock;
    QStringList m_lines;
};
