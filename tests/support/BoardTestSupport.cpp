/*
 * Implements the board tests' helpers. DevTestFolder moves the working folder into a temporary
 * tree and points the INI file there, and DevLogCapture gathers the logger's lines through a
 * direct signal connection. EnginePort answers each datagram at once from an in-process engine,
 * and the wait helpers poll the engine's record in 5 ms slices while pumping this thread's events.
 * BoardProgram runs boardemu as a child process, reads its control port from the startup output
 * and sends each command through a second boardemu run with --send.
 */
#include "support/BoardTestSupport.h"

#include "common/JsonStore.h"
#include "emulators/boards/BoardProtocol.h"
#include "support/TestPorts.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <cstring>

DevTestFolder::DevTestFolder()
{
    // The bin folder must exist before setCurrent below can enter it.
    QDir(m_dir.path()).mkpath(QStringLiteral("bin"));
    m_previous = QDir::currentPath();
    // From here relative paths such as "../data/services/..." resolve inside the temporary tree.
    QDir::setCurrent(binDir());
    Config::instance()->fileName = binDir() + QStringLiteral("/config.ini");
}

DevTestFolder::~DevTestFolder()
{
    // The destructor body runs before the members are destroyed, so the old folder is current
    // again before m_dir removes the tree.
    QDir::setCurrent(m_previous);
}

DevLogCapture::DevLogCapture()
{
    Logger *log = Logger::instance();
    // An empty file name keeps lines out of any file, and with no echo or timestamps each captured
    // line can be matched as plain text.
    log->fileName.clear();
    log->consoleEcho = false;
    log->timeStamp = false;
    log->level = Logger::All;
    // A direct connection runs the lambda on whatever thread appends the line, so the mutex guards
    // m_lines against concurrent appends and reads.
    m_connection = QObject::connect(
        log, &Logger::signalOnLogAppend, log,
        [this](const QString &line) {
            QMutexLocker lock(&m_mutex);
            m_lines.append(line);
        },
        Qt::DirectConnection);
}

DevLogCapture::~DevLogCapture()
{
    QObject::disconnect(m_connection);
}

QStringList DevLogCapture::lines() const
{
    QMutexLocker lock(&m_mutex);
    return m_lines;
}

int DevLogCapture::count(const QString &text) const
{
    QMutexLocker lock(&m_mutex);
    int n = 0;
    for (const QString &line : m_lines)
        n += line.contains(text) ? 1 : 0;
    return n;
}

void DevLogCapture::clear()
{
    QMutexLocker lock(&m_mutex);
    m_lines.clear();
}

namespace BoardTest {

qint64 EnginePort::write(const char *source, qint64 length)
{
    const QByteArray request(source, int(length));
    // The first six bytes are the header and the rest the payload: a 10-byte datagram gives a
    // 6-byte header and a 4-byte body.
    const BoardReply reply = m_engine->handle(request.left(6), request.mid(6));
    // Any action other than Send leaves no reply, so the next read returns -1.
    m_reply = reply.action == BoardReply::Send ? reply.bytes : QByteArray();
    return length;
}

qint64 EnginePort::read(char *destination, qint64 length)
{
    if (m_reply.isEmpty())
        return -1;
    const qint64 n = qMin<qint64>(length, m_reply.size());
    std::memcpy(destination, m_reply.constData(), size_t(n));
    // The whole reply is consumed by one read, even when `length` was shorter, as with a datagram.
    m_reply.clear();
    return n;
}

void useLoopbackServers()
{
    Config *config = Config::instance();
    // Port 0 lets the system choose, so parallel tests do not collide.
    config->setInt(QStringLiteral("DevServerNetTcp.BindPort"), 0);
    config->setString(QStringLiteral("DevServerNetTcp.BindAddress"), QStringLiteral("127.0.0.1"));
    config->setInt(QStringLiteral("DevServerNetUdp.BindPort"), 0);
    config->setString(QStringLiteral("DevServerNetUdp.BindAddress"), QStringLiteral("127.0.0.1"));
}

quint16 freeUdpPorts(int count)
{
    return TestPorts::freePort(count);
}

bool waitCommand(BoardEngine *engine, quint8 command, quint32 fromSeq, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // A negative result means the command is not recorded yet; pumping events between 5 ms waits
    // lets the device servers on this thread keep working.
    while (engine->waitForCommand(command, fromSeq, 5) < 0) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents();
    }
    return true;
}

bool waitRequests(BoardEngine *engine, quint32 count, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!engine->waitForRequests(count, 5)) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents();
    }
    return true;
}

bool waitBusDiscovered(BoardEngine *engine, quint8 lastAddress, int stallMs)
{
    // `from` is the first sequence number not yet examined, so each request is inspected once.
    quint32 from = 0;
    QDeadlineTimer stall(stallMs);
    for (;;) {
        const QList<BoardRequest> requests = engine->requests(from);
        for (const BoardRequest &r : requests) {
            // The header needs at least three bytes before header[2], the routed address, can be
            // read; shorter ones count as kind 0.
            const int kind = r.header.size() > 2 ? quint8(r.header[0]) : 0;
            if ((kind == BoardProtocol::CmdRoutedRead || kind == BoardProtocol::CmdRoutedWrite)
                && quint8(r.header[2]) == lastAddress)
                return true;
        }
        if (!requests.isEmpty()) {
            // New traffic restarts the stall timer: requests up to seq 14 set `from` to 15 and
            // give another full `stallMs`.
            from = requests.last().seq + 1;
            stall.setRemainingTime(stallMs);
        } else if (stall.hasExpired()) {
            return false;
        }
        engine->waitForRequests(from + 1, 5);
        QCoreApplication::processEvents();
    }
}

QList<int> commandsOf(const QList<BoardRequest> &requests)
{
    QList<int> commands;
    for (const BoardRequest &r : requests) {
        // An empty header counts as kind 0 and its command is kept.
        const int kind = r.header.isEmpty() ? 0 : quint8(r.header[0]);
        if (kind != BoardProtocol::CmdRoutedRead && kind != BoardProtocol::CmdRoutedWrite)
            commands << r.command;
    }
    return commands;
}

bool writeDeviceFile(const QString &path, const QList<QPair<QString, QString>> &scripts)
{
    // The devices folder may not exist yet in a fresh test folder.
    QDir().mkpath(QFileInfo(path).absolutePath());
    JsonStore store;
    store.fileName = path;
    for (const auto &[key, text] : scripts)
        store.setValue(key, text);
    return store.save();
}

QString noteStatement(const QString &path, const QString &expression)
{
    // The file is opened in append mode on each run, so every execution adds one line.
    return QStringLiteral("local f = io.open('%1', 'a') f:write(%2, '\\n') f:close()").arg(path, expression);
}

QStringList readLines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // Skipping empty parts drops the empty piece after the final newline; an unreadable file gives
    // an empty list.
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString BoardProgram::builtProgram()
{
    return qEnvironmentVariable("VE_BUILD_DIR") + QStringLiteral("/bin/boardemu");
}

bool BoardProgram::start(const QStringList &args, const QString &program)
{
    m_program = program.isEmpty() ? builtProgram() : program;
    // The control port is not fixed here; it is read from the program's output below.
    if (!m_process.start(m_program, args + QStringList{QStringLiteral("--control"), QStringLiteral("0"),
                                                       QStringLiteral("--no-stdin")}))
        return false;
    if (!m_process.waitForOutput(QStringLiteral("boardemu ready"), 10000))
        return false;
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("control port (\\d+)")).match(m_process.output());
    // Without a match the capture is empty and converts to 0.
    m_control = quint16(m.captured(1).toUInt());
    return m.hasMatch() && m_control != 0;
}

QString BoardProgram::send(const QStringList &command, int *exitCode) const
{
    ChildProcess p;
    // "--" separates the control command's words from boardemu's own options.
    if (!p.start(m_program, QStringList{QStringLiteral("--send"), QString::number(m_control), QStringLiteral("--")} +
                                command) ||
        !p.waitForExit(10000)) {
        if (exitCode)
            *exitCode = -1;
        // Both a failed start and no exit within 10 s give this text and exit code -1.
        return QStringLiteral("<did not run>");
    }
    if (exitCode)
        *exitCode = p.exitCode();
    return p.output().trimmed();
}

int BoardProgram::connections() const
{
    static const QRegularExpression count(QStringLiteral("connections (\\d+)"));
    const QRegularExpressionMatch m = count.match(send({QStringLiteral("info")}));
    // -1 also covers the "<did not run>" answer, which holds no count.
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

} // namespace BoardTest
