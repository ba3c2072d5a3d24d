/*
 * Checks settings read through Config on behalf of a named owner, and reports each bad value once
 * through Logger. Every reader goes through storedText, which asks Config::getValue and so writes
 * a missing key's default into the file. The result is then parsed and range-checked; on failure
 * the default is used and warn logs the key and value. The set of pairs already reported is shared
 * by all threads behind one mutex and lasts for the whole process. useFile sets Config's file
 * name, so a read made before it goes to whatever file Config named until then.
 */
#include "common/ConfigCheck.h"

#include "common/Config.h"
#include "common/LogText.h"
#include "common/Logger.h"

#include <QMutex>
#include <QSet>
#include <QStringList>

namespace ConfigCheck {

namespace {

// Held only while warned is tested and filled; the log line is written after it is released.
QMutex warnedMutex;          // guards warned
// Each entry is the key, a newline, then the value, so key "ab" with value "c" and key "a" with
// value "bc" stay apart.
QSet<QString> warned;        // key and value of every line written

// The stored text, as Config::getString gives it; a missing key stores the
// default in its own type first.
QString storedText(const QString &key, const QVariant &defaultValue)
{
    // getValue is used instead of getString so that a value that comes back as a QStringList can
    // be rejoined with ", ", and the warning then shows the whole text.
    const QVariant value = Config::instance()->getValue(key, defaultValue);
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QStringLiteral(", "));
    return value.toString();
}

// Names the lines the settings file holds that are not read, the first few of
// a file that has many, so the line stays short.
void warnUnreadLines(const QString &owner, const QString &path, const QList<int> &lines)
{
    // With 13 unread lines, the first 10 are named and " and 3 more" is appended.
    constexpr qsizetype Named = 10;
    if (lines.isEmpty())
        return;
    QStringList numbers;
    for (qsizetype i = 0; i < qMin(lines.size(), Named); ++i)
        numbers << QString::number(lines.at(i));
    QString named = numbers.join(QStringLiteral(", "));
    if (lines.size() > Named)
        named += QStringLiteral(" and %1 more").arg(lines.size() - Named);
    // Picks "line ... is" or "lines ... are" so the sentence agrees with the count.
    const bool one = lines.size() == 1;
    Logger::instance()->writeWarning("%s, settings file %s: %s %s %s no key=value and not read, the other settings "
                                     "are; the whole file is kept in a .bad copy before it is next written.",
                                     qUtf8Printable(owner), qUtf8Printable(path), one ? "line" : "lines",
                                     qUtf8Printable(named), one ? "is" : "are");
}

} // namespace

void warn(const QString &owner, const QString &key, const QString &value, const QString &instead)
{
    {
        QMutexLocker lock(&warnedMutex);
        const QString said = key + QLatin1Char('\n') + value;
        if (warned.contains(said))
            return;
        warned.insert(said);
    }
    Logger::instance()->writeWarning("%s, setting %s = \"%s\" is not valid, %s.", qUtf8Printable(owner),
                                     qUtf8Printable(key), qUtf8Printable(LogText::quoted(value)),
                                     qUtf8Printable(instead));
}

int number(const QString &owner, const QString &key, int defaultValue, int min, int max)
{
    // The default goes in as an int QVariant, so a missing key is stored as a number.
    const QString text = storedText(key, defaultValue);
    bool ok = false;
    // Parsed into 64 bits so that a value beyond int, such as 3000000000, fails the range check
    // instead of wrapping. Base 10 refuses "0x1F", and trimmed() lets spaces around the digits
    // pass.
    const qlonglong value = text.trimmed().toLongLong(&ok, 10);
    if (ok && value >= min && value <= max)
        return int(value);
    // The warning keeps the text as stored, untrimmed, and says the default is used instead, e.g.
    // "using 8080".
    warn(owner, key, text, QStringLiteral("using %1").arg(defaultValue));
    return defaultValue;
}

quint16 listenPort(const QString &owner, const QString &key, quint16 defaultValue)
{
    // number() has already bounded the value to 0..65535, so the cast cannot wrap.
    return quint16(number(owner, key, defaultValue, 0, 65535));
}

quint16 hostPort(const QString &owner, const QString &key, quint16 defaultValue)
{
    return quint16(number(owner, key, defaultValue, 1, 65535));
}

QHostAddress address(const QString &owner, const QString &key, const QString &defaultValue, const QString &instead)
{
    const QString text = storedText(key, defaultValue);
    // A host name, or any text QHostAddress cannot parse, gives a null address, which is still
    // returned after the warning.
    const QHostAddress address(text.trimmed());
    if (address.isNull())
        warn(owner, key, text, instead);
    return address;
}

void useFile(const QString &owner, const QString &path)
{
    Config *config = Config::instance();
    config->fileName = path;
    // A readable file keeps its keys in use; only the lines the next write would drop are
    // reported, and nothing is reported when there are none.
    if (config->isReadable()) {
        warnUnreadLines(owner, path, config->unreadLines());
        return;
    }
    const QString moved = config->moveAsideIfUnreadable();
    Logger *log = Logger::instance();
    // An empty name means the rename failed: the file stays, reads give defaults and nothing is
    // stored, so this is logged as an error rather than a warning.
    if (moved.isEmpty())
        log->writeError("%s, settings file %s is not an INI file and cannot be moved aside: defaults used, nothing "
                        "stored.", qUtf8Printable(owner), qUtf8Printable(path));
    else
        log->writeWarning("%s, settings file %s is not an INI file: moved aside to %s, defaults used.",
                          qUtf8Printable(owner), qUtf8Printable(path), qUtf8Printable(moved));
}

void loggerLevel(const QString &owner)
{
    const QString key = QStringLiteral("Logger.Level");
    const QString fallback = QStringLiteral("info");
    const QString text = storedText(key, fallback);
    Logger *log = Logger::instance();
    // levelOf is tested first because setLevel silently keeps the old level on an unknown word.
    // Here "verbose" sets info and is reported, while "warnings only" contains "warning" and is
    // taken.
    if (Logger::levelOf(text) >= 0) {
        log->setLevel(text);
        return;
    }
    log->setLevel(fallback);
    warn(owner, key, text, QStringLiteral("using \"%1\"").arg(fallback));
}

} // namespace ConfigCheck
