// The VeService program, started from a private copy of the built tree: its
// start-up lines, its one-copy guard, and its orderly end on a session end.
#include "support/ChildProcess.h"
#include "support/TestPorts.h"
#include "support/TestTree.h"

#include <QFile>
#include <QRegularExpression>
#include <QSettings>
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

    QString iniPath() const { return tree.path(QStringLiteral("data/config/VeService.ini")); }

    bool writeIni(const QByteArray &bytes)
    {
        QFile ini(iniPath());
        return ini.open(QIODevice::WriteOnly) && ini.write(bytes) == bytes.size();
    }

    bool writeConfig(const QByteArray &extra = {})
    {
        // Ports of its own, so that other tests' programs never collide with it.
        return writeIni("[General]\nNetTcpVarClient.HostPort=" + QByteArray::number(port) + "\n"
                        + "DevServerNetTcp.BindPort=" + QByteArray::number(freePort()) + "\n"
                        + "DevServerNetUdp.BindPort=" + QByteArray::number(freePort()) + "\n" + extra);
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

    // Values that cannot be right: each key's owner says so once and uses the
    // key's default; an address that is none is not listened on at all. The
    // service runs on and the user's file keeps every value as typed.
    void settingsThatCannotBeRightAreNamedAndReplaced()
    {
        Service service;
        const QByteArray ini = "[General]\nLogger.Level=bogus\nNetTcpVarClient.HostPort=xyz\n"
                               "DevServerNetTcp.BindPort=99999\nDevServerNetTcp.BindAddress=999.1.1.1\n"
                               "DevServerNetUdp.BindPort=-5\nDevServerNetUdp.BindAddress=board-net\n";
        QVERIFY(service.writeIni(ini));
        ChildProcess child;
        QVERIFY(service.launch(child));
        QVERIFY(child.waitForOutput(RunningLine));
        const QString tcp = QStringLiteral("Velmora/Services/Devices/DevServerNetTcp");
        const QString udp = QStringLiteral("Velmora/Services/Devices/DevServerNetUdp");
        const QStringList said = {
            QStringLiteral("VeService, setting Logger.Level = \"bogus\" is not valid, using \"info\"."),
            QStringLiteral("Velmora/Services/Applications/AppNetTcpVarClient, setting NetTcpVarClient.HostPort = "
                           "\"xyz\" is not valid, using %1.").arg(service.port),
            tcp + QStringLiteral(", setting DevServerNetTcp.BindPort = \"99999\" is not valid, using 5801."),
            tcp + QStringLiteral(", setting DevServerNetTcp.BindAddress = \"999.1.1.1\" is not valid, not listening."),
            udp + QStringLiteral(", setting DevServerNetUdp.BindPort = \"-5\" is not valid, using 7600."),
            udp + QStringLiteral(", setting DevServerNetUdp.BindAddress = \"board-net\" is not valid, not listening."),
        };
        // The link's default port is the test's own, through its hook.
        QTRY_VERIFY_WITH_TIMEOUT(logMessages(service.tree).contains(said.last()), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(logMessages(service.tree).contains(said.at(1)), 10000);
        const QStringList messages = logMessages(service.tree);
        for (const QString &line : said)
            QVERIFY2(messages.count(line) == 1, qPrintable(line));
        for (const QString &server : {tcp, udp})
            QVERIFY(!messages.join('\n').contains(server + QStringLiteral(", [server] is listening")));
        // The level is "info": no trace line after the start-up's own.
        QCOMPARE(find(messages, QStringLiteral("Velmora/Services, create.")), -1);
        QVERIFY(child.isRunning());
        child.terminate();
        QFile file(service.iniPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray after = file.readAll();
        for (const QByteArray &line : ini.split('\n'))
            QVERIFY2(after.contains(line), line.constData());
    }

    // A settings file that is not an INI file is moved aside before anything
    // is written, byte for byte, and the service starts on the defaults.
    void settingsFileOfAnotherKindIsMovedAside()
    {
        Service service;
        QByteArray bytes = "{ \"Logger.Level\": \"all\" }\n";
        for (int i = 0; i < 512; ++i)
            bytes.append(char((i * 151 + 7) & 0xFF));
        QVERIFY(service.writeIni(bytes));
        ChildProcess child;
        QVERIFY(service.launch(child));
        QVERIFY(child.waitForOutput(RunningLine));
        QVERIFY(find(logMessages(service.tree),
                     QStringLiteral("VeService, settings file ../data/config/VeService.ini is not an INI file: moved "
                                    "aside to ../data/config/VeService.ini.bad, defaults used."))
                > 0);
        QFile bad(service.iniPath() + QStringLiteral(".bad"));
        QVERIFY(bad.open(QIODevice::ReadOnly));
        QCOMPARE(bad.readAll(), bytes);
        QSettings fresh(service.iniPath(), QSettings::IniFormat);
        QCOMPARE(fresh.value(QStringLiteral("Logger.Level")).toString(), QStringLiteral("info"));
        QVERIFY(child.isRunning());
        child.terminate();
    }

    // A note typed among the settings: the service runs on the user's values,
    // names the line, and keeps the note in a copy made before the file is written.
    void settingsFileWithANoteKeepsItsValues()
    {
        Service service;
        QVERIFY(service.writeConfig("Logger.Level=all\nask for the board's address\n"));
        QFile file(service.iniPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        const int tcpPort = QSettings(service.iniPath(), QSettings::IniFormat).value("DevServerNetTcp.BindPort").toInt();
        ChildProcess child;
        QVERIFY(service.launch(child));
        QVERIFY(child.waitForOutput(RunningLine));
        const QString listening = QStringLiteral("Velmora/Services/Devices/DevServerNetTcp, [server] is listening at ");
        QTRY_VERIFY_WITH_TIMEOUT(logMessages(service.tree).join('\n').contains(listening), 10000);
        const QStringList messages = logMessages(service.tree);
        QVERIFY(find(messages, QStringLiteral("VeService, settings file ../data/config/VeService.ini: line 6 is no "
                                              "key=value and not read, the other settings are; the whole file is "
                                              "kept in a .bad copy before it is next written."))
                > 0);
        QVERIFY(messages.join('\n').contains(listening + QStringLiteral("[0.0.0.0, %1]").arg(tcpPort)));
        QVERIFY(find(messages, QStringLiteral("Velmora/Services, create.")) > 0); // level "all"
        QFile bad(service.iniPath() + QStringLiteral(".bad"));
        QVERIFY(bad.open(QIODevice::ReadOnly));
        QCOMPARE(bad.readAll(), bytes);
        QVERIFY(child.isRunning());
        child.terminate();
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
