#include "common/Config.h"

#include "common/FileAside.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>

namespace {

// Every line blank, a comment, a [section] or a key=value pair (a line that
// ends in a backslash goes on in the next one), and no control byte but tabs
// and line ends: what a person or QSettings writes, and not a text of another
// kind or random bytes.
bool looksLikeIni(QByteArray bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    for (const char c : std::as_const(bytes)) {
        const uchar u = uchar(c);
        if ((u < 0x20 && c != '\t' && c != '\n' && c != '\r') || u == 0x7F)
            return false;
    }
    bool continued = false;
    for (const QByteArray &raw : bytes.replace('\r', '\n').split('\n')) {
        const QByteArray line = raw.trimmed();
        const bool wasContinued = continued;
        continued = line.endsWith('\\');
        if (wasContinued || line.isEmpty() || line.startsWith(';') || line.startsWith('#'))
            continue;
        if (line.startsWith('[') ? !line.endsWith(']') : !line.contains('='))
            return false;
    }
    return true;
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
    QSettings settings(fileName, QSettings::IniFormat);
    if (!settings.contains(key))
        settings.setValue(key, defaultValue);
    return settings.value(key, defaultValue);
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
    moveAsideIfUnreadable();
    if (!isReadable())
        return;
    QSettings settings(fileName, QSettings::IniFormat);
    settings.setValue(key, value);
}

bool Config::isReadable() const
{
    if (!QFileInfo(fileName).isFile())
        return true;
    QFile file(fileName);
    // One that cannot be opened is not written either.
    return !file.open(QIODevice::ReadOnly) || looksLikeIni(file.readAll());
}

QString Config::moveAsideIfUnreadable()
{
    if (isReadable())
        return QString();
    return moveFileAside(fileName);
}
