/*
 * Reads and writes entries in the [Run] section of an INI file below the root folder, through a
 * fresh QSettings object on every call.
 */
#include "installer/RunKeyStore.h"

#include <QSettings>

namespace Installer {

namespace {
const QString Group = QStringLiteral("Run");
}

RunKeyStore::RunKeyStore(const InstallerFs &fs)
    : m_fs(fs)
{
}

QString RunKeyStore::fileName() const
{
    return m_fs.rootFolder() + QStringLiteral("/registry/HKCU_Run.ini");
}

bool RunKeyStore::contains(const QString &name) const
{
    // When m_fs does not contain the file, the name is reported absent. value() gives an empty
    // string and write() gives false in the same case.
    if (!m_fs.contains(fileName()))
        return false;
    QSettings store(fileName(), QSettings::IniFormat);
    return store.contains(Group + QLatin1Char('/') + name);
}

QString RunKeyStore::value(const QString &name) const
{
    if (!m_fs.contains(fileName()))
        return {};
    QSettings store(fileName(), QSettings::IniFormat);
    return store.value(Group + QLatin1Char('/') + name).toString();
}

bool RunKeyStore::setValue(const QString &name, const QString &data) const
{
    return write(name, &data);
}

bool RunKeyStore::remove(const QString &name) const
{
    return write(name, nullptr);
}

// A null data means removal. sync() flushes the change so that status() reports whether the file
// could be written.
bool RunKeyStore::write(const QString &name, const QString *data) const
{
    if (!m_fs.contains(fileName()))
        return false;
    QSettings store(fileName(), QSettings::IniFormat);
    if (data)
        store.setValue(Group + QLatin1Char('/') + name, *data);
    else
        store.remove(Group + QLatin1Char('/') + name);
    store.sync();
    return store.status() == QSettings::NoError;
}

} // namespace Installer
