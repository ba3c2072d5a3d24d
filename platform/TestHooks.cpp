#include "platform/TestHooks.h"

#include <QByteArray>
#include <QtGlobal>

namespace TestHooks {

namespace {
QString env(const char *name) { return qEnvironmentVariable(name); }
}

quint16 varServerPort(quint16 defaultPort)
{
    bool ok = false;
    const uint port = env("VE_TEST_VARSERVER_PORT").toUInt(&ok);
    return ok && port > 0 && port <= 65535 ? quint16(port) : defaultPort;
}

bool fast() { return env("VE_TEST_FAST") == QLatin1String("1"); }

int scaledWait(int msecs) { return fast() ? qMin(msecs, 20) : msecs; }

int linkState()
{
    bool ok = false;
    const int state = env("VE_TEST_LINK_STATE").toInt(&ok);
    return ok ? state : -1;
}

bool messageBoxAuto() { return env("VE_TEST_MSGBOX") == QLatin1String("auto"); }

QString simEndpoint() { return env("VE_TEST_SIM_ENDPOINT"); }

QString hidSimDir() { return env("VE_TEST_HID_SIM_DIR"); }

bool serialPorts(QStringList *ports)
{
    if (!qEnvironmentVariableIsSet("VE_TEST_SERIAL_PORTS"))
        return false;
    *ports = env("VE_TEST_SERIAL_PORTS").split(QLatin1Char(','), Qt::SkipEmptyParts);
    return true;
}

int serialSlackMsecs()
{
    bool ok = false;
    const int msecs = env("VE_TEST_SERIAL_SLACK_MS").toInt(&ok);
    return ok && msecs > 0 ? qMin(msecs, 60000) : 0;
}

qint64 processWatchParent()
{
    bool ok = false;
    const qint64 pid = env("VE_TEST_PROCESS_WATCH_PARENT").toLongLong(&ok);
    return ok && pid > 0 ? pid : -1;
}

} // namespace TestHooks
