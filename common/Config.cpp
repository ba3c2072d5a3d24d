#include "common/Config.h"

#include <QSettings>
#include <QStringList>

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
    QSettings settings(fileName, QSettings::IniFormat);
    settings.setValue(key, value);
}
