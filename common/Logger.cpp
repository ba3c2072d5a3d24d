/*
 * Implements the logger singleton. Six printf-style writers come from one macro: each drops a line
 * above the configured level and passes the rest to writeLine, while write takes finished text and
 * ignores the level. Both build the line (timestamp, label, text) and call appendLine under
 * logMutex, then emit signalOnLogAppend after unlocking. appendLine echoes the line to the
 * console, through the installed sink or printLine, and appends it to the file. setLevel and
 * levelOf share one ordered word table.
 */
#include "common/Logger.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <cstdarg>
#include <cstdio>

namespace {

// Exists before main runs; guards formatting, console and file append. The line
// signal is sent after it is released, so a slot may write to the log itself.
QMutex logMutex;

// Indexed by Level, so the order must match the enum; write() leaves the label out from 8 on.
const char *const levelLabels[8] = {
    "[     ] ", "[FATAL] ", "[ERROR] ", "[WARN ] ", "[INFO ] ", "[DEBUG] ", "[TRACE] ", "[ALL  ] ",
};

// The default console sink ignores the level arguments and flushes each line, so the console shows
// it at once even when stdout is buffered.
void printLine(int, bool, const QByteArray &utf8Line)
{
    std::fwrite(utf8Line.constData(), 1, size_t(utf8Line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Pairs a lower-case word with the level it names.
struct LevelWord
{
    const char *word;
    int level;
};

// The order matters: the first word contained wins.
constexpr LevelWord levelWords[] = {
    {"off", Logger::Off},   {"fatal", Logger::Fatal}, {"error", Logger::Error}, {"warning", Logger::Warning},
    {"info", Logger::Info}, {"debug", Logger::Debug}, {"trace", Logger::Trace}, {"all", Logger::All},
};

} // namespace

Logger *Logger::instance()
{
    // A function-local static, initialised once even when several threads call this first at the
    // same time, and never deleted.
    static Logger *const logger = new Logger;
    return logger;
}

// Each writer tests the atomic level before formatting, so a filtered line costs no vasprintf and
// no lock; with level Off (0), every writer returns.
#define VE_LOGGER_WRITER(name, lineLevel)                                                                        \
    void Logger::name(const char *format, ...)                                                                   \
    {                                                                                                            \
        if (level < lineLevel)                                                                                   \
            return;                                                                                              \
        va_list args;                                                                                            \
        va_start(args, format);                                                                                  \
        writeLine(lineLevel, false, levelLabels[lineLevel], format, args);                                       \
        va_end(args);                                                                                            \
    }

VE_LOGGER_WRITER(writeFatal, Fatal)
VE_LOGGER_WRITER(writeError, Error)
VE_LOGGER_WRITER(writeWarning, Warning)
VE_LOGGER_WRITER(writeInfo, Info)
VE_LOGGER_WRITER(writeDebug, Debug)
VE_LOGGER_WRITER(writeTrace, Trace)

#undef VE_LOGGER_WRITER

void Logger::writeLine(int lineLevel, bool levelled, const char *tag, const char *format, va_list args)
{
    QString line;
    {
        QMutexLocker locker(&logMutex);
        // The timestamp is taken under the lock, so the times in the file follow the order in
        // which lines were written.
        if (timeStamp)
            line = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
        line += QLatin1String(tag);
        if (format)
            line += QString::vasprintf(format, args);
        appendLine(lineLevel, levelled, line);
    }
    emit signalOnLogAppend(line);
}

void Logger::write(quint32 lineLevel, const QString &text)
{
    QString line;
    {
        QMutexLocker locker(&logMutex);
        if (timeStamp)
            line = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
        if (lineLevel < 8)
            line += QLatin1String(levelLabels[lineLevel]);
        line += text;
        // lineLevel is clamped so that a quint32 above INT_MAX cannot turn negative as an int:
        // 0xFFFFFFFF reaches the sink as 2147483647.
        appendLine(int(qMin<quint32>(lineLevel, 0x7fffffff)), true, line);
    }
    emit signalOnLogAppend(line);
}

// Runs with the log mutex held.
void Logger::appendLine(int lineLevel, bool levelled, const QString &line)
{
    const QByteArray utf8 = line.toUtf8();
    // The sink pointer is read under the same lock that setConsoleSink takes.
    if (consoleEcho)
        (m_consoleSink ? m_consoleSink : printLine)(lineLevel, levelled, utf8);

    if (!fileName.isEmpty()) {
        QFile file(fileName);
        // mkpath creates the log's folder when it is missing; because the file is opened per line,
        // it is recreated after clear() or an outside delete.
        if (!file.exists())
            QDir().mkpath(QFileInfo(fileName).absolutePath());
        if (file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
            file.write(utf8);
            file.write("\n", 1);
            file.close();
        }
    }
}

void Logger::writeBanner(std::span<const char *const> art, const QStringList &facts)
{
    // Each rule is 79 dashes.
    const QByteArray rule(79, '-');
    writeInfo("%s", rule.constData());
    for (const char *line : art)
        writeInfo("%s", line);
    writeInfo("%s", "");
    writeInfo("%s", rule.constData());
    for (const QString &fact : facts)
        writeInfo(" %s", qUtf8Printable(fact));
    writeInfo("%s", rule.constData());
}

void Logger::clear()
{
    // Emitted before the lock is taken, so a slot that logs does not block on it.
    emit signalOnLogClear();
    QMutexLocker locker(&logMutex);
    // The file is deleted, not truncated; the next line recreates it through appendLine.
    if (!fileName.isEmpty() && QFile::exists(fileName))
        QFile::remove(fileName);
}

void Logger::setLevel(QString text)
{
    // Unknown text leaves the level unchanged, so a caller that must report a bad value tests
    // levelOf first.
    const int found = levelOf(text);
    if (found >= 0)
        level = found;
}

int Logger::levelOf(const QString &text)
{
    // Matching is by substring, in table order. "information" contains "info" and gives Info, and
    // since "off" is tested first, "offline debug" gives Off.
    for (const LevelWord &entry : levelWords) {
        if (text.contains(QLatin1String(entry.word), Qt::CaseInsensitive))
            return entry.level;
    }
    return -1;
}

void Logger::setConsoleSink(ConsoleSink sink)
{
    // Locked so the pointer cannot change while appendLine is calling the previous sink.
    QMutexLocker locker(&logMutex);
    m_consoleSink = sink;
}
