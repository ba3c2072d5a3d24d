#include "common/Config.h"

#include "common/FileAside.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSettings>
#include <QStringList>

#include <utility>

namespace {

// Held from the check of the file before a write to the end of the write, so
// that threads storing defaults together copy a file aside once and lose none
// of their keys.
QMutex writeMutex;

// How QSettings will take a settings file.
struct IniScan
{
    bool controlBytes = false;
    bool hasKeys = false;
    QList<int> unreadLines; // counted from 1

    // Random bytes, or a text of another kind with no key=value line at all.
    // A few lines QSettings skips among keys it reads are no reason to lose the keys.
    bool readable() const { return !controlBytes && (hasKeys || unreadLines.isEmpty()); }
};

bool hasControlByte(QByteArrayView bytes)
{
    for (const char c : bytes) {
        const uchar u = uchar(c);
        if ((u < 0x20 && c != '\t' && c != '\n' && c != '\r') || u == 0x7F)
            return true;
    }
    return false;
}

// Lines end at "\n", "\r\n" or a lone "\r", as QSettings ends them.
QList<QByteArrayView> splitLines(QByteArrayView bytes)
{
    QList<QByteArrayView> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\n' && bytes[i] != '\r')
            continue;
        lines << bytes.sliced(start, i - start);
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    lines << bytes.sliced(start);
    return lines;
}

// Every line should be blank, a comment, a [section] or a key=value pair (a
// line that ends in a backslash goes on in the next one): what a person or
// QSettings writes.
IniScan scanIni(QByteArrayView bytes)
{
    IniScan scan;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    if (hasControlByte(bytes)) {
        scan.controlBytes = true;
        return scan;
    }
    bool continued = false;
    int number = 0;
    for (const QByteArrayView raw : splitLines(bytes)) {
        ++number;
        const QByteArrayView line = raw.trimmed();
        const bool wasContinued = std::exchange(continued, line.endsWith('\\'));
        if (wasContinued || line.isEmpty() || line.startsWith(';') || line.startsWith('#'))
            continue;
        const bool section = line.startsWith('[');
        if (section ? !line.endsWith(']') : !line.contains('='))
            scan.unreadLines << number;
        else if (!section)
            scan.hasKeys = true;
    }
    return scan;
}

IniScan scanFile(const QString &fileName)
{
    QFile file(fileName);
    // One that cannot be opened is not written either.
    if (!QFileInfo(fileName).isFile() || !file.open(QIODevice::ReadOnly))
        return {};
    return scanIni(file.readAll());
}

// Before a write, which drops every line QSettings does not read: a file of
// another kind goes aside whole, one with such lines among its keys is copied
// aside. False when the file is not to be written.
bool keepUserText(const QString &fileName)
{
    const IniScan scan = scanFile(fileName);
    if (!scan.readable())
        return !moveFileAside(fileName).isEmpty();
    if (scan.unreadLines.isEmpty())
        return true;
    // A file that cannot be written loses nothing, and a copy at every try would pile up.
    return QFileInfo(fileName).isWritable() && !copyFileAside(fileName).isEmpty();
}

} // namespace

Config *Config::instance()
{
    static Config *const config = new Config;
    return config;
}

QVariant Config::getValue(const QString &key, const QVariant &defaultValue)
{
    // QSettings refuses an empty key; answer the default and touch nothing.
    if (key.isEmpty())
        return defaultValue;
    // QSettings takes any file for an INI file, and would write its own reading
    // of one that is not over it.
    if (!isReadable())
        return defaultValue;
    {
        const QSettings settings(fileName, QSettings::IniFormat);
        if (settings.contains(key))
            return settings.value(key);
    }
    setValue(key, defaultValue);
    return defaultValue;
}

int Config::getInt(const QString &key, int defaultValue)
{
    return getValue(key, defaultValue).toInt();
}

double Config::getDouble(const QString &key, double defaultValue)
{
    return getValue(key, defaultValue).toDouble();
}

QString Config::getString(const QString &key, const QString &defaultValue)
{
    const QVariant value = getValue(key, defaultValue);
    // An unquoted value with commas, typed by the user, comes back as a list.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QStringLiteral(", "));
    return value.toString();
}

void Config::setInt(const QString &key, int value) { setValue(key, value); }
void Config::setDouble(const QString &key, double value) { setValue(key, value); }
void Config::setString(const QString &key, const QString &value) { setValue(key, value); }

void Config::setValue(const QString &key, const QVariant &value)
{
    if (key.isEmpty())
        return;
    const QMutexLocker lock(&writeMutex);
    if (!keepUserText(fileName))
        return;
    QSettings settings(fileName, QSettings::IniFormat);
    settings.setValue(key, value);
}

bool Config::isReadable() const
{
    return scanFile(fileName).readable();
}

QList<int> Config::unreadLines() const
{
    const IniScan scan = scanFile(fileName);
    return scan.readable() ? scan.unreadLines : QList<int>();
}

QString Config::moveAsideIfUnreadable()
{
    if (isReadable())
        return QString();
    return moveFileAside(fileName);
}
