#pragma once

// What the board tests share: a private program folder and the log's lines,
// free ports, the emulated board in this process (waits on its record) or as
// the boardemu program (its control port), and device files.

#include "common/Config.h"
#include "common/Logger.h"
#include "emulators/boards/BoardEngine.h"
#include "service/devices/DevPort.h"
#include "support/ChildProcess.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A private program folder: the working folder becomes <tmp>/bin, so the
// devices folder "../data/services/configurations/devices/" and the INI file
// belong to this test alone.
class DevTestFolder
{
public:
    DevTestFolder();
    ~DevTestFolder();

    QString root() const { return m_dir.path(); }
    QString binDir() const { return m_dir.path() + QStringLiteral("/bin"); }
    QString devicesDir() const { return m_dir.path() + QStringLiteral("/data/services/configurations/devices"); }
    QString iniFile() const { return Config::instance()->fileName; }

private:
    QTemporaryDir m_dir;
    QString m_previous;
};

// The log's lines, collected for the lifetime of the object.
class DevLogCapture
{
public:
    DevLogCapture();
    ~DevLogCapture();

    QStringList lines() const;
    int count(const QString &text) const;
    bool contains(const QString &text) const { return count(text) > 0; }
    void clear();

private:
    mutable QMutex m_mutex; // guards m_lines
    QStringList m_lines;
    QMetaObject::Connection m_connection;
};

namespace BoardTest {

// The emulated board in this process as a datagram port (the UDP framing of
// DevMultiComm): every request a driver sends is answered at once by the
// board's engine, so a test can call the driver's poll itself.
class EnginePort : public DevPort
{
public:
    explicit EnginePort(BoardEngine *engine) : m_engine(engine) {}
    qint64 read(char *destination, qint64 length) override;
    qint64 write(const char *source, qint64 length) override;

private:
    BoardEngine *m_engine;
    QByteArray m_reply;
};

// The TCP and UDP device servers on the loopback, on ports the system picks.
void useLoopbackServers();

// The first of `count` consecutive UDP ports free on the loopback, for the
// tests of the UDP server's own port numbering; 0 when none was found.
quint16 freeUdpPorts(int count);

// Wait for the emulated board's record while this thread's event loop runs
// (the device servers accept on it).
bool waitCommand(BoardEngine *engine, quint8 command, quint32 fromSeq = 0, int timeoutMs = 5000);
bool waitRequests(BoardEngine *engine, quint32 count, int timeoutMs = 8000);
// Waits until a bus master has been asked to probe its last address (the
// discovery of its bus, which costs every address a pause and an exchange):
// for as long as requests keep coming, giving up only when none came for
// `stallMs`.
bool waitBusDiscovered(BoardEngine *engine, quint8 lastAddress = 254, int stallMs = 5000);
// The commands a board was given for itself: a master's requests routed on to
// a slave of its bus (header kinds 3 and 4) are left out.
QList<int> commandsOf(const QList<BoardRequest> &requests);

// A device file holding these (key, script) pairs, signed as the service reads them.
bool writeDeviceFile(const QString &path, const QList<QPair<QString, QString>> &scripts);
// A Lua statement appending the expression's value as one line to a notes file,
// and the lines of such a file.
QString noteStatement(const QString &path, const QString &expression);
QStringList readLines(const QString &path);

// The boardemu program, started with a control port of its own.
class BoardProgram
{
public:
    // `program` is the boardemu binary to run; empty: the built one.
    bool start(const QStringList &args, const QString &program = QString());
    // One control command through boardemu --send; its answer lines.
    QString send(const QStringList &command, int *exitCode = nullptr) const;
    // How many times the board's link came up (its "info"); -1 when the board did not answer.
    int connections() const;
    quint16 controlPort() const { return m_control; }
    ChildProcess &process() { return m_process; }
    static QString builtProgram();

private:
    ChildProcess m_process;
    QString m_program;
    quint16 m_control = 0;
};

} // namespace BoardTest
