#include "emulators/simulator/SimEndpoint.h"

#include "platform/TestHooks.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStringList>

#include <cerrno>
#include <signal.h>

namespace SimEndpoint {

QString announceFile() { return QDir::tempPath() + QStringLiteral("/velmora-simstandin.endpoint"); }

bool parse(const QString &text, QString &host, quint16 &port)
{
    const int colon = text.lastIndexOf(QLatin1Char(':'));
    bool ok = false;
    const uint p = text.mid(colon + 1).trimmed().toUInt(&ok);
    if (colon <= 0 || !ok || p == 0 || p > 65535)
        return false;
    host = text.left(colon).trimmed();
    port = quint16(p);
    return true;
}

void announce(const QString &host, quint16 port)
{
    // QSaveFile writes aside and renames on commit, so a reader never sees half an announcement.
    QSaveFile file(announceFile());
    if (file.open(QIODevice::WriteOnly)) {
        file.write(QStringLiteral("%1:%2\n%3\n").arg(host).arg(port).arg(QCoreApplication::applicationPid()).toUtf8());
        file.commit();
    }
}

void withdraw()
{
    QFile file(announceFile());
    if (file.open(QIODevice::ReadOnly)) {
        const QStringList lines = QString::fromUtf8(file.read(256)).split(QLatin1Char('\n'));
        file.close();
        if (lines.value(1).toLongLong() == QCoreApplication::applicationPid())
            QFile::remove(announceFile());
    }
}

bool find(QString &host, quint16 &port, QString &error)
{
    const QString configured = TestHooks::simEndpoint();
    if (!configured.isEmpty()) {
        if (parse(configured, host, port))
            return true;
        error = QStringLiteral("VE_TEST_SIM_ENDPOINT '%1' is not host:port").arg(configured);
        return false;
    }
    QFile file(announceFile());
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("no simulator stand-in is running (nothing announced in %1)").arg(announceFile());
        return false;
    }
    const QStringList lines = QString::fromUtf8(file.read(256)).split(QLatin1Char('\n'));
    const long long pid = lines.value(1).toLongLong();
    // Signal 0 only probes the process; just ESRCH counts as gone, so a live process of another
    // user still passes.
    if (pid <= 0 || (::kill(pid_t(pid), 0) != 0 && errno == ESRCH) || !parse(lines.value(0), host, port)) {
        error = QStringLiteral("no simulator stand-in is running (the one announced in %1 has gone)").arg(announceFile());
        return false;
    }
    return true;
}

} // namespace SimEndpoint
