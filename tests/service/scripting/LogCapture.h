/*
 * Routes every Logger line into an in-memory list while the object lives: the constructor turns
 * off the log file, console echo and timestamps and sets the level to All, then a direct
 * connection appends each line under a mutex; the destructor disconnects.
 */
#pragma once

#include "common/Logger.h"

#include <QMutex>
#include <QStringList>

// Collects the log's lines (no file, no console) for the lifetime of the object.
class LogCapture
{
public:
    LogCapture()
    {
        Logger *log = Logger::instance();
        log->fileName.clear();
        log->consoleEcho = false;
        log->timeStamp = false;
        log->level = Logger::All;
        // DirectConnection runs the lambda on whatever thread logs, which is why m_lines is
        // mutex-guarded.
        m_connection = QObject::connect(log, &Logger::signalOnLogAppend, log, [this](const QString &line) {
            QMutexLocker locker(&m_mutex);
            m_lines.append(line);
        }, Qt::DirectConnection);
    }
    ~LogCapture() { QObject::disconnect(m_connection); }

    QStringList lines() const
    {
        QMutexLocker locker(&m_mutex);
        return m_lines;
    }
    QStringList take()
    {
        QMutexLocker locker(&m_mutex);
        QStringList lines;
        lines.swap(m_lines);
        return lines;
    }
    bool contains(const QString &text) const
    {
        QMutexLocker locker(&m_mutex);
        for (const QString &line : m_lines)
            if (line.contains(text))
                return true;
        return false;
    }

private:
    mutable QMutex m_mutex;
    QStringList m_lines;
    QMetaObject::Connection m_connection;
};
