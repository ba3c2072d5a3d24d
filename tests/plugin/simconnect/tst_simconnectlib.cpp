// The SimConnect library binding against the stand-in's client libraries.
#include "LogCollector.h"

#include "emulators/simulator/SimControlClient.h"
#include "plugin/simconnect/FsSimConnectLib.h"
#include "support/ChildProcess.h"
#include "support/TestTree.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

using namespace SimConnect;

class TstSimConnectLib : public QObject
{
    Q_OBJECT

    TestTree m_tree;
    ChildProcess m_simulator;
    LogCollector m_log;

    void control(const QStringList &words)
    {
        SimControlClient client;
        QVERIFY2(client.connectToStandin() && client.command(words), qPrintable(client.error()));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_tree.isValid());
        // A name the process watch does not look for: no machine-wide lock needed.
        QVERIFY(m_simulator.start(m_tree.program(QStringLiteral("simstandin"))));
        QVERIFY(m_simulator.waitForOutput(QStringLiteral("listening on")));
    }

    void missingLibraryOnlyFails()
    {
        QTemporaryDir empty;
        const QString previous = QDir::currentPath();
        QDir::setCurrent(empty.path());
        FsSimConnectLib lib;
        const int first = m_log.size();
        QVERIFY(!lib.load(QStringLiteral("."), QStringLiteral("SimConnectFS2024.dll")));
        QDir::setCurrent(previous);
        QStringList lines = m_log.since(first);
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines[0].endsWith("[TRACE] Velmora/SimConnect/FsSimConnectLib, load library './SimConnectFS2024.dll'"));
        QVERIFY(lines[1].endsWith(
            "[ERROR] Velmora/SimConnect/FsSimConnectLib, error library './SimConnectFS2024.dll' not found."));
        QCOMPARE(lib.Open("VelmoraPlugin", nullptr, 0, nullptr, 0), E_FAIL);
        QCOMPARE(lib.TransmitClientEvent(0, 8, 1, 1, 0x10), E_FAIL);
        QCOMPARE(lib.Close(), E_FAIL);
        for (int slot = 0; slot < FsSimConnectLib::SlotCount; ++slot)
            QVERIFY(!lib.isResolved(slot));
        QCOMPARE(m_log.size(), first + 2);
    }

    void wrappersCallAndLogOnlyEFail()
    {
        FsSimConnectLib lib;
        QVERIFY(lib.load(m_tree.binDir(), QStringLiteral("SimConnectFS2020.dll")));
        for (int slot = 0; slot < FsSimConnectLib::SlotCount; ++slot)
            QVERIFY2(lib.isResolved(slot), FsSimConnectLib::functionName(slot));

        const int first = m_log.size();
        QCOMPARE(lib.MapClientEventToSimEvent(8, "AP_MASTER"), E_FAIL);   // no session yet
        QCOMPARE(lib.Open("VelmoraPlugin", nullptr, 0, nullptr, 0), S_OK);
        QVERIFY(lib.handle());
        QCOMPARE(lib.MapClientEventToSimEvent(8, "AP_MASTER"), S_OK);
        QCOMPARE(lib.TransmitClientEvent(0, 8, 1, 1, 0x10), S_OK);

        control({"fail", "TransmitClientEvent", "0x80004005"});
        QCOMPARE(lib.TransmitClientEvent(0, 8, 1, 1, 0x10), E_FAIL);
        control({"fail", "TransmitClientEvent", "0x80070057"});
        QCOMPARE(lib.TransmitClientEvent(0, 8, 1, 1, 0x10), E_INVALIDARG);
        control({"fail", "TransmitClientEvent", "off"});
        QCOMPARE(lib.TransmitClientEvent(0, 8, 1, 1, 0x10), S_OK);
        QStringList lines = m_log.since(first);
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines[0].endsWith("[ERROR] FsSimConnectLib::TransmitClientEvent(...)"));

        QCOMPARE(lib.Close(), S_OK);
        QVERIFY(!lib.handle());
        QCOMPARE(lib.Close(), E_FAIL);
        QCOMPARE(lib.TransmitClientEvent(0, 8, 1, 1, 0x10), E_FAIL);
        QCOMPARE(m_log.size(), first + 1);
        QCOMPARE(lib.Open("VelmoraPlugin", nullptr, 0, nullptr, 0), S_OK);
        QCOMPARE(lib.Close(), S_OK);
    }

    void refusedOpenAndMissingFunction()
    {
        FsSimConnectLib lib;
        QVERIFY(lib.load(TestTree::buildDir() + QStringLiteral("/testbin"), QStringLiteral("SimConnectNoMenu.dll")));
        QVERIFY(!lib.isResolved(FsSimConnectLib::SlotMenuAddItem));
        control({"accept", "0"});
        QCOMPARE(lib.Open("VelmoraPlugin", nullptr, 0, nullptr, 0), E_FAIL);
        QVERIFY(!lib.handle());
        control({"accept", "1"});
        QCOMPARE(lib.Open("VelmoraPlugin", nullptr, 0, nullptr, 0), S_OK);
        const int first = m_log.size();
        QCOMPARE(lib.MenuAddItem("menu", 6, 0), E_FAIL);
        QCOMPARE(m_log.size(), first);
        QCOMPARE(lib.SubscribeToSystemEvent(3, "Pause"), S_OK);
        Recv *message = nullptr;
        DWORD size = 0;
        QCOMPARE(lib.GetNextDispatch(&message, &size), S_OK);   // the open message
        QCOMPARE(message->id, DWORD(RECV_ID_OPEN));
        QCOMPARE(size, DWORD(sizeof(RecvOpen)));
        QCOMPARE(lib.GetNextDispatch(&message, &size), S_OK);   // the pause state
        QCOMPARE(message->id, DWORD(RECV_ID_EVENT));
        QCOMPARE(lib.Close(), S_OK);
    }

    // Messages come to the library as the stand-in makes them: a dispatch is a
    // look at what has come, never a request. With the stand-in frozen, the
    // dispatches still hand out what it had sent, and say at once when none is left.
    void dispatchAsksNothingOfTheSimulator()
    {
        FsSimConnectLib lib;
        QVERIFY(lib.load(m_tree.binDir(), QStringLiteral("SimConnectFS2020.dll")));
        QCOMPARE(lib.Open("VelmoraPlugin", nullptr, 0, nullptr, 0), S_OK);
        QCOMPARE(lib.SubscribeToSystemEvent(3, "Pause"), S_OK);
        QCOMPARE(lib.SubscribeToSystemEvent(4, "6Hz"), S_OK);
        Recv *message = nullptr;
        DWORD size = 0;
        // Each dispatch takes a message: polled by hand, never inside QTRY (it evaluates again).
        const auto dispatchUntil = [&](auto wanted) {
            QDeadlineTimer deadline(10000);
            while (!deadline.hasExpired()) {
                if (lib.GetNextDispatch(&message, &size) == S_OK && wanted(message))
                    return true;
                QTest::qWait(5);
            }
            return false;
        };
        QVERIFY(dispatchUntil([](Recv *m) {   // pushed by the stand-in's ticks
            return m->id == DWORD(RECV_ID_EVENT) && reinterpret_cast<RecvEvent *>(m)->eventId == 4;
        }));

        const pid_t standin = pid_t(m_simulator.pid());
        QCOMPARE(::kill(standin, SIGSTOP), 0);
        const auto resume = qScopeGuard([standin] { ::kill(standin, SIGCONT); });
        QElapsedTimer clock;
        clock.start();
        int handed = 0;
        while (lib.GetNextDispatch(&message, &size) == S_OK)
            ++handed;
        QVERIFY2(clock.elapsed() < 200, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(handed < 100);
        QCOMPARE(lib.GetNextDispatch(&message, &size), E_FAIL);
        ::kill(standin, SIGCONT);
        QVERIFY(dispatchUntil([](Recv *) { return true; }));
        QCOMPARE(lib.Close(), S_OK);
        QCOMPARE(lib.GetNextDispatch(&message, &size), E_FAIL);
    }

    // Every dispatched message ends at unreadable memory, also when the one
    // before had the same size and its memory is used again: a reader running
    // past the size it was given faults. A write from the byte past the end
    // tells without a signal (EFAULT).
    void aReadPastADispatchedMessageFaults()
    {
        FsSimConnectLib lib;
        QVERIFY(lib.load(m_tree.binDir(), QStringLiteral("SimConnectFS2020.dll")));
        QCOMPARE(lib.Open("VelmoraPlugin", nullptr, 0, nullptr, 0), S_OK);
        QCOMPARE(lib.SubscribeToSystemEvent(4, "6Hz"), S_OK);
        int pipeEnds[2];   // a pipe copies what is written (the null device does not look at it)
        QCOMPARE(::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK), 0);
        const int sink = pipeEnds[1];
        const auto closePipe = qScopeGuard([pipeEnds] { ::close(pipeEnds[0]); ::close(pipeEnds[1]); });
        QDeadlineTimer deadline(10000);
        for (int seen = 0; seen < 3 && !deadline.hasExpired();) {
            Recv *message = nullptr;
            DWORD size = 0;
            if (lib.GetNextDispatch(&message, &size) != S_OK) {
                QTest::qWait(5);
                continue;
            }
            const char *bytes = reinterpret_cast<const char *>(message);
            QCOMPARE(::write(sink, bytes, size), ssize_t(size));
            errno = 0;
            QCOMPARE(::write(sink, bytes + size, 1), ssize_t(-1));
            QCOMPARE(errno, EFAULT);
            ++seen;
        }
        QVERIFY(!deadline.hasExpired());
        QCOMPARE(lib.Close(), S_OK);
    }
};

QTEST_GUILESS_MAIN(TstSimConnectLib)
#include "tst_simconnectlib.moc"
