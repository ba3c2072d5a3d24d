#pragma once

#include <QString>
#include <QStringList>

// The one place where VE_TEST_* environment variables are read. Unset, every
// function returns what the program does for a user.
namespace TestHooks {

// VE_TEST_VARSERVER_PORT: the variable servers' port and the link's default port.
quint16 varServerPort(quint16 defaultPort = 6801);

// VE_TEST_FAST=1: the fixed waits (simulator open retry, link connect delay,
// serial probe wait, process watch period) shrink to a few milliseconds.
bool fast();
int scaledWait(int msecs);

// VE_TEST_LINK_STATE: the simulator link state the plug-in server sees, or -1 when unset.
int linkState();

// VE_TEST_MSGBOX=auto: message boxes log their text and take their default button.
bool messageBoxAuto();

// VE_TEST_SIM_ENDPOINT: "host:port" of the simulator stand-in, or empty.
QString simEndpoint();

// VE_TEST_HID_SIM_DIR: folder of the simulated HID devices, or empty for real hidraw.
QString hidSimDir();

// VE_TEST_SERIAL_PORTS: the serial ports the device server probes, comma-separated
// paths (ptys are not listed by the system). True when set, even to nothing.
bool serialPorts(QStringList *ports);

// VE_TEST_SERIAL_SLACK_MS: milliseconds added to a serial reply's deadline, for a
// board emulated inside a test on a loaded machine; 0 when unset.
int serialSlackMsecs();

// VE_TEST_PROCESS_WATCH_PARENT: the process watch sees only the children of this
// process id (the stand-ins the test started), or -1 when unset: every process.
qint64 processWatchParent();

} // namespace TestHooks
