#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdarg>
#include <span>

#define VE_PRINTF_FORMAT(f, a) __attribute__((format(printf, f, a)))

// The process-wide levelled log. A line goes to standard output (console echo),
// to the end of the log file (opened and closed for every line, so others may
// read or delete it while the program runs) and to signalOnLogAppend. One
// global non-recursive mutex serialises the console and file writes; the signal
// is sent after it is released, so a slot connected directly may log in turn.
// Failing to write the file never reaches the caller: only that line's file
// copy is lost.
class Logger : public QObject
{
    Q_OBJECT

public:
    enum Level { Off = 0, Fatal = 1, Error = 2, Warning = 3, Info = 4, Debug = 5, Trace = 6, All = 7 };

    static Logger *instance();

    void writeFatal(const char *format, ...) VE_PRINTF_FORMAT(2, 3);
    void writeError(const char *format, ...) VE_PRINTF_FORMAT(2, 3);
    void writeWarning(const char *format, ...) VE_PRINTF_FORMAT(2, 3);
    void writeInfo(const char *format, ...) VE_PRINTF_FORMAT(2, 3);
    void writeTrace(const char *format, ...) VE_PRINTF_FORMAT(2, 3);

    // The plug-ins' additions; the service never calls them, so for it level 5
    // writes exactly what level 4 writes.
    void writeDebug(const char *format, ...) VE_PRINTF_FORMAT(2, 3);
    // Writes the text as it is, whatever the configured level, with the label
    // of `level` ("[     ] " for 0 up to "[ALL  ] " for 7; none from 8 on).
    void write(quint32 level, const QString &text);

    // A program's head of log, at info level: a rule, the art, an empty line,
    // a rule, each fact after one space, and a closing rule.
    void writeBanner(std::span<const char *const> art, const QStringList &facts);

    // Emits signalOnLogClear, then deletes the log file when there is one.
    void clear();
    // Takes the first of off, fatal, error, warning, info, debug, trace, all
    // (in that order) contained in the text; keeps the level when none is.
    void setLevel(QString text);
    // The level a text names as setLevel reads it; -1 when it names none.
    static int levelOf(const QString &text);

    // Prints one finished line on the console. `level` is the writer's level and
    // `levelled` is true for write(); the SimConnect plug-in installs a sink that
    // colours its lines. Called with the log mutex held.
    using ConsoleSink = void (*)(int level, bool levelled, const QByteArray &utf8Line);
    void setConsoleSink(ConsoleSink sink);

    QString fileName;                       // empty: no file
    std::atomic<int> level{All};
    std::atomic<bool> consoleEcho{false};
    std::atomic<bool> timeStamp{true};

signals:
    void signalOnLogAppend(const QString &line);
    void signalOnLogClear();

private:
    Logger() = default;
    void writeLine(int lineLevel, bool levelled, const char *tag, const char *format, va_list args)
        VE_PRINTF_FORMAT(5, 0);
    void appendLine(int lineLevel, bool levelled, const QString &line);

    ConsoleSink m_consoleSink = nullptr;
};
