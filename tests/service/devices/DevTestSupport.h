/*
 * Gives each device test its own program folder and a record of the log's lines. DevTestFolder
 * creates <tmp>/bin, makes it the working folder and sets Config's file name to config.ini inside
 * it; on destruction it restores the previous working folder. DevLogCapture sets the Logger to log
 * every level, with no file, console echo or time stamps, and collects each appended line.
 */
#pragma once

#include "common/Config.h"
#include "common/Logger.h"

#include <QDir>
#include <QMutex>
#include <QObject>
#include <QStringList>
#include <QTemporaryDir>

// A private program folder: the working folder becomes <tmp>/bin, so the
// devices folder "../data/services/configurations/devices/" and the INI file
// belong to this test alone.
class DevTestFolder
{
public:
    DevTestFolder()
    {
        QDir(m_dir.path()).mkpath(QStringLiteral("bin"));
        m_previous = QDir::currentPath();
        QDir::setCurrent(binDir());
        Config::instance()->fileName = binDir() + QStringLiteral("/config.ini");
    }
    ~DevTestFolder() { QDir::setCurrent(m_previous); }

    QString root() const { return m_dir.path(); }
    QString binDir() const { return m_dir.path() + QStringLiteral("/bin"); }
    QString devicesDir() const { return m_dir.path() + QStringLiteral("/data/services/configurations/devices"); }
    QString iniFile() const { return Config::instance()->fileName; }

private:
    QTemporaryDir m_dir;
    QString m_previous;
};

// The log's lines, collected for the lifetime of the object.
class DevLogCapture
{
public:
    DevLogCapture()
    {
        Logger *log = Logger::instance();
        log->fileName.clear();
        log->consoleEcho = false;
        log->timeStamp = false;
        log->level = Logger::All;
        // Direct connection: the lambda runs on whichever thread logs, which is why every access
        // to m_lines takes the mutex.
        m_connection = QObject::connect(
            log, &Logger::signalOnLogAppend, log,
            [this](const QString &line) {
                QMutexLocker lock(&m_mutex);
                m_lines.append(line);
            },
            Qt::DirectConnection);
    }
    ~DevLogCapture() { QObject::disconnect(m_connection); }

    QStringList lines() const
    {
        QMutexLocker lock(&m_mutex);
        return m_lines;
    }
    // Counts lines that contain the text, not how often it occurs: a line that has it twice counts
    // once.
    int count(const QString &text) const
    {
        QMutexLocker lock(&m_mutex);
        int n = 0;
        for (const QString &line : m_lines)
            n += line.contains(text) ? 1 : 0;
        return n;
    }
    bool contains(const QString &text) const { return count(text) > 0; }
    void clear()
    {
        QMutexLocker lock(&m_mutex);
        m_lines.clear();
    }

private:
    mutable QMutex m_mutex;
    QStringList m_lines;
    QMetaObject::Connection m_connection;
};
