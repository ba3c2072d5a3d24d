// The VeService program, started from a private copy of the built tree: its
// start-up lines, its one-copy guard, and its orderly end on a session end.
#include "support/ChildProcess.h"
#include "support/TestPorts.h"
#include "support/TestTree.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <lua.hpp>

#include <csignal>

namespace {

const QString LogFile = QStringLiteral("data/log/VeService.log");
const QString RunningLine = QStringLiteral("- Application is running.");

quint16 freePort()
{
    return TestPorts::freePort();
}

// The text of a log line after its time stamp and tag.
QString message(const QString &line)
{
    static const QRegularExpression prefix(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\[[A-Z ]{5}\\] "));
    QString text = line;
    return text.remove(prefix);
}

QStringList logMessages(const TestTree &tree)
{
    QFile log(tree.path(LogFile));
    if (!log.open(QIODevice::ReadOnly))
        return {};
    QStringList out;
    for (const QString &line : QString::fromUtf8(log.readAll()).split('\n'))
        out << message(line);
    return out;
}

// Index of the first message at or after `from` that equals `text`; -1 if none.
int find(const QStringList &messages, const QString &text, int from = 0)
{
    for (int i = qMax(0, from); i < messages.size(); ++i)
        if (messages[i] == text)
            return i;
    return -1;
}

struct Service
{
    TestTree tree;
    quint16 port = freePort();

    bool writeConfig(const QByteArray &extra = {})
    {
        QFile ini(tree.path(QStringLiteral("data/config/VeService.ini")));
        if (!ini.open(QIODevice::WriteOnly))
            return false;
        // Ports of its own, so that other tests' programs never collide with it.
        ini.write("[General]\nNetTcpVarClient.HostPort=" + QByteArray::number(port) + "\n"
                  + "DevServerNetTcp.BindPort=" + QByteArray::number(freePort()) + "\n"
                  + "DevServerNetUdp.BindPort=" + QByteArray::number(freePort()) + "\n" + extra);
        return true;
    }

    bool launch(ChildProcess &child)
    {
        child.setEnv(QStringLiteral("TMPDIR"), tree.root());
        child.setEnv(QStringLiteral("VE_TEST_MSGBOX"), QStringLiteral("auto"));
        child.setEnv(QStringLiteral("VE_TEST_VARSERVER_PORT"), QString::number(port));
        child.setEnv(QStringLiteral("VE_TEST_FAST"), QStringLiteral("1"));
        // Started from elsewhere: the program finds its data beside its own folder.
        return child.start(tree.program(QStringLiteral("VeService")), {}, tree.root());
    }
};

} // namespace

class TstServiceStartup : public QObject
{
    Q_OBJECT

private slots:
    void startUpLinesInOrderAndOrderlyEndOnSessionEnd()
    {
        Service service;
        QVERIFY(service.tree.isValid());
        QVERIFY(service.writeConfig("Logger.Level=all\n"));
        ChildProcess child;
        QVERIFY(service.launch(child));
        QVERIFY(child.waitForOutput(QStringLiteral("> NetTcpVarClient trying connected to server 127.0.0.1:%1")
                                        .arg(service.port)));

        const QString dashes(79, QLatin1Char('-'));
        QStringList messages = logMessages(service.tree);
        QCOMPARE(messages.value(0), dashes);
        const int banner = find(messages, dashes, 1);
        QVERIFY(banner > 2);
        QCOMPARE(messages.value(banner - 1), QString());   // the empty line after the art
        const QStringList afterArt = {
            dashes,
            QStringLiteral(" Velmora Service - Release v1.0.0.0, on architecture %1.").arg(QSysInfo::currentCpuArchitecture()),
        };
        QCOMPARE(messages.mid(banner, 2), afterArt);
        QVERIFY(messages.value(banner + 2).startsWith(QStringLiteral(" Production on ")));
        QCOMPARE(messages.value(banner + 3), QStringLiteral(" Build with Qt v%1.").arg(QString::fromLatin1(qVersion())));
        QCOMPARE(messages.value(banner + 4), QStringLiteral(" Using LUA for scripting language v%1.%2.%3.")
                                                 .arg(LUA_VERSION_MAJOR, LUA_VERSION_MINOR, LUA_VERSION_RELEASE));
        QCOMPARE(messages.value(banner + 5), dashes);
        QCOMPARE(messages.value(banner + 6), QStringLiteral("- Loading configurations: ../data/config/VeService.ini"));

        // The remaining start-up steps and the component tree, in this order.
        const QStringList steps = {
            QStringLiteral("- Load all fonts from resources."),
            QStringLiteral("- Load VarClient"),
            QStringLiteral("- Load Native event filter."),
            QStringLiteral("- Load main interface window."),
            QStringLiteral("- All resources is loaded."),
            RunningLine,
            QStringLiteral("Velmora, create."),
            QStringLiteral("Velmora, start."),
            QStringLiteral("Velmora/Services, create."),
            QStringLiteral("Velmora/Services, start."),
            QStringLiteral("Velmora/Services/Applications, create."),
            QStringLiteral("Velmora/Services/Applications, start."),
            QStringLiteral("Velmora/Services/Applications/AppNetTcpVarClient, create."),
            QStringLiteral("Velmora/Services/Devices, create."),
            QStringLiteral("Velmora/Services/Devices, start."),
        };
        int at = banner + 7;
        for (const QString &step : steps) {
            const int next = find(messages, step, at);
            QVERIFY2(next >= at, qPrintable(step));
            at = next + 1;
        }
        for (const char *pack : {"FeatherIcons", "Fonts"}) {
            const QString registered = QStringLiteral("- Resource ../resources/%1.rcc registered.").arg(pack);
            const QString missing = QStringLiteral("# Resource ../resources/%1.rcc not found.").arg(pack);
            QVERIFY(find(messages, registered) > banner || find(messages, missing) > banner);
        }

        // A session end: the trace line, exit code 0, and every component stopped.
        ::kill(pid_t(child.pid()), SIGTERM);
        QVERIFY(child.waitForExit(10000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        messages = logMessages(service.tree);
        at = find(messages, QStringLiteral("NativeEventFilter Message: WM_QUERYENDSESSION"));
        QVERIFY(at > 0);
        for (const char *step : {"Velmora/Services/Devices, stop.",
                                 "Velmora/Services/Applications/AppNetTcpVarClient, destroy.",
                                 "Velmora/Services/Applications, stop.", "Velmora/Services, stop.",
                                 "Velmora, stop.", "Velmora, destroy.", "[EOF]"}) {
            const int next = find(messages, QString::fromLatin1(step), at);
            QVERIFY2(next > at, step);
            at = next;
        }
    }

    void secondCopyWarnsAndLeavesTheLogAlone()
    {
        Service service;
        QVERIFY(service.writeConfig());
        ChildProcess first;
        QVERIFY(service.launch(first));
        QVERIFY(first.waitForOutput(RunningLine));
        // Once the start-up is over (its last component started), the log stays as it is.
        QTRY_VERIFY_WITH_TIMEOUT(logMessages(service.tree).contains(QStringLiteral("Velmora/Services/ScreenPos, start.")),
                                 10000);
        const QStringList before = logMessages(service.tree);

        ChildProcess second;
        QVERIFY(service.launch(second));
        QVERIFY(second.waitForExit(10000));
        QCOMPARE(second.exitCode(), 0);
        QVERIFY(second.output().contains(
            QStringLiteral("MessageBox [Warning !] An instance of this application is running !")));
        QVERIFY(!second.output().contains(RunningLine));
        QCOMPARE(logMessages(service.tree), before);
        QVERIFY(first.isRunning());

        // A copy that died without cleaning up does not block the next start.
        first.kill();
        ChildProcess third;
        QVERIFY(service.launch(third));
        QVERIFY(third.waitForOutput(RunningLine));
        QVERIFY(!third.output().contains(QStringLiteral("MessageBox")));
        third.terminate();
        QCOMPARE(third.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(TstServiceStartup)
#include "tst_servicestartup.moc"
