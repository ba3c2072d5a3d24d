/*
 * A serving process writes "host:port" and its pid to a fixed file in the temp folder; find reads
 * it back, or takes the test hook instead, and checks that the pid still lives. connectStream uses
 * find, opens a TCP connection with timeouts and sends a 4-byte magic first. withdraw removes the
 * file only when it names the calling process.
 */
#include "platform/SimEndpoint.h"

#include "platform/TestHooks.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStringList>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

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
    // QSaveFile writes to a temporary file and renames it on commit, so a reader never sees half
    // an announcement.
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
        // A later process's announcement is left alone; a missing pid line reads as 0 and never
        // matches.
        if (lines.value(1).toLongLong() == QCoreApplication::applicationPid())
            QFile::remove(announceFile());
    }
}

bool find(QString &host, quint16 &port, QString &error)
{
    // A set hook wins outright: a malformed one is an error and the file is not read.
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
    // Signal 0 only probes the pid; only ESRCH counts as gone, so any other error (such as EPERM)
    // counts as alive.
    if (pid <= 0 || (::kill(pid_t(pid), 0) != 0 && errno == ESRCH) || !parse(lines.value(0), host, port)) {
        error = QStringLiteral("no simulator stand-in is running (the one announced in %1 has gone)").arg(announceFile());
        return false;
    }
    return true;
}

int connectStream(quint32 magic, int timeoutMs)
{
    QString host, error;
    quint16 port = 0;
    // find's error text is dropped here; callers get only -1.
    if (!find(host, port, error))
        return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    // inet_pton takes only numeric IPv4 text; "localhost" is mapped by hand and any other name
    // fails.
    if (::inet_pton(AF_INET, host == QLatin1String("localhost") ? "127.0.0.1" : host.toLatin1().constData(),
                    &addr.sin_addr) != 1)
        return -1;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // 2500 ms becomes 2 s and 500000 µs.
    timeval timeout{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // The magic is sent low byte first: 0x11223344 goes out as 44 33 22 11.
    const quint8 head[4] = {quint8(magic), quint8(magic >> 8), quint8(magic >> 16), quint8(magic >> 24)};
    // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE; a short send counts as failure and
    // closes the socket.
    if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0
        || ::send(fd, head, sizeof head, MSG_NOSIGNAL) != ssize_t(sizeof head)) {
        ::close(fd);
        return -1;
    }
    // On success the caller owns the descriptor and must close it.
    return fd;
}

} // namespace SimEndpoint
