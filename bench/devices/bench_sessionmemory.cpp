// What an accepted connection on the board port leaves behind in the service:
// VeService runs from a copy of the built tree (offscreen, its main window and
// component tree included), and a client makes connect-one-byte-close rounds
// on its TCP board port, as a board that reconnects, or a stray client, does.
// After a warm-up the service's resident memory (RSS), its anonymous part
// (the heap, the allocator's per-thread arenas and stacks), the heap alone
// (the main arena), threads and descriptors are read from /proc before, every
// 1000 rounds and after the last; the figure is the bytes kept per round.
// Usage: bench_sessionmemory [rounds (5000)] [warm-up rounds (200)]

#include "bench/common/BenchSim.h"
#include "bench/common/BenchTcp.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTextStream>
#include <QThread>

namespace {

struct Sample
{
    qint64 rssKb = 0;
    qint64 anonKb = 0;
    qint64 heapKb = 0;
    int threads = 0;
    int descriptors = 0;
};

Sample sample(qint64 pid)
{
    Sample s;
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() < 2)
                continue;
            if (fields[0] == "VmRSS:")
                s.rssKb = fields[1].toLongLong();
            else if (fields[0] == "RssAnon:")
                s.anonKb = fields[1].toLongLong();
            else if (fields[0] == "Threads:")
                s.threads = fields[1].toInt();
        }
    }
    QFile maps(QStringLiteral("/proc/%1/smaps").arg(pid));
    if (maps.open(QIODevice::ReadOnly)) {
        bool inHeap = false;
        for (const QByteArray &line : maps.readAll().split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.first().contains('-'))   // a mapping's first line: "start-end perms ... [name]"
                inHeap = fields.last() == "[heap]";
            else if (inHeap && fields.first() == "Rss:")
                s.heapKb += fields.value(1).toLongLong();
        }
    }
    s.descriptors = int(QDir(QStringLiteral("/proc/%1/fd").arg(pid)).entryList(QDir::NoDotAndDotDot | QDir::System).size());
    return s;
}

void print(QTextStream &out, const char *when, qint64 rounds, const Sample &s)
{
    out << qSetFieldWidth(10) << when << rounds << s.rssKb << s.anonKb << s.heapKb << s.threads << s.descriptors
        << qSetFieldWidth(0) << Qt::endl;
}

// One stray client: connects, sends one byte, closes.
bool round(quint16 port)
{
    BenchTcp::PlainSocket socket;
    if (!socket.connectTo(port))
        return false;
    return socket.sendAll("x", 1);
}

bool waitListening(quint16 port)
{
    for (int i = 0; i < 600; ++i) {
        BenchTcp::PlainSocket probe;
        if (probe.connectTo(port))
            return true;
        QThread::msleep(100);
    }
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QStringList args = app.arguments();
    const qint64 rounds = args.size() > 1 ? args[1].toLongLong() : 5000;
    const qint64 warmUp = args.size() > 2 ? args[2].toLongLong() : 200;

    BenchSim rig;
    if (!rig.copyTree(out))
        return 1;
    const quint16 boardPort = BenchTcp::freePort();
    {
        QFile ini(rig.tree().path(QStringLiteral("data/config/VeService.ini")));
        if (!ini.open(QIODevice::WriteOnly))
            return 1;
        ini.write("[General]\nLogger.Level=error\nDevServerNetTcp.BindAddress=127.0.0.1\nDevServerNetTcp.BindPort="
                  + QByteArray::number(boardPort) + "\nDevServerNetUdp.BindAddress=127.0.0.1\nDevServerNetUdp.BindPort="
                  + QByteArray::number(BenchTcp::freePort()) + "\n");
    }
    ChildProcess service;
    service.setEnv(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    service.setEnv(QStringLiteral("TMPDIR"), rig.tree().root());
    service.setEnv(QStringLiteral("VE_TEST_MSGBOX"), QStringLiteral("auto"));
    // The link to a plug-in tries a port nobody listens on.
    service.setEnv(QStringLiteral("VE_TEST_VARSERVER_PORT"), QString::number(BenchTcp::freePort()));
    if (!service.start(rig.tree().program(QStringLiteral("VeService")), {}, rig.tree().binDir())
        || !waitListening(boardPort)) {
        out << "the service did not start" << Qt::endl;
        return 1;
    }
    const qint64 pid = service.pid();
    // Paced just above the service's accept pause, so connections never queue.
    const auto run = [boardPort](qint64 count) {
        for (qint64 i = 0; i < count; ++i) {
            if (!round(boardPort))
                return false;
            QThread::msleep(65);
        }
        return true;
    };
    const auto settle = [] { QThread::sleep(3); };

    out << "Connect-one-byte-close rounds on the board port of VeService (machine: " << QThread::idealThreadCount()
        << " cores)" << Qt::endl;
    out << qSetFieldWidth(10) << "when" << "rounds" << "RSS KB" << "anon KB" << "heap KB" << "threads" << "fds"
        << qSetFieldWidth(0) << Qt::endl;
    if (!run(warmUp))
        return 1;
    settle();
    const Sample before = sample(pid);
    print(out, "before", 0, before);
    Sample last = before;
    for (qint64 done = 0; done < rounds;) {
        const qint64 step = qMin<qint64>(1000, rounds - done);
        if (!run(step)) {
            out << "a round failed after " << done << Qt::endl;
            return 1;
        }
        done += step;
        if (done < rounds)
            print(out, "during", done, sample(pid));
    }
    settle();
    last = sample(pid);
    print(out, "after", rounds, last);
    const double n = double(qMax<qint64>(rounds, 1));
    const auto perRound = [n](qint64 fromKb, qint64 toKb) { return QString::number(double(toKb - fromKb) * 1024.0 / n, 'f', 0); };
    out << "kept per round (bytes): RSS " << perRound(before.rssKb, last.rssKb) << ", anon "
        << perRound(before.anonKb, last.anonKb) << ", heap " << perRound(before.heapKb, last.heapKb) << "; kept over "
        << rounds << " rounds: RSS " << (last.rssKb - before.rssKb) << " KB, anon " << (last.anonKb - before.anonKb)
        << " KB, heap " << (last.heapKb - before.heapKb) << " KB; threads " << before.threads << " -> " << last.threads
        << ", fds " << before.descriptors << " -> " << last.descriptors << Qt::endl;
    out << "row|RSS kept per board-port connection, bytes|" << perRound(before.rssKb, last.rssKb) << "|heap "
        << perRound(before.heapKb, last.heapKb) << ", anon " << perRound(before.anonKb, last.anonKb) << "|"
        << (last.rssKb - before.rssKb) << " KB over " << rounds << " rounds|a few MB over 5000 rounds" << Qt::endl;
    service.terminate();
    return 0;
}
