// The plug-in's life as X-Plane gives it, in the host stand-in (a separate
// process): start with and without the SimConnect build's guard, enable,
// disable and enable again, the log and settings files, late flight loops.
#include "XpHostRig.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

namespace {

const QString Dashes(79, QLatin1Char('-'));
const QStringList ClosingLines{"- Unloading and flush logger.", ".", "#EOF#"};

bool writeConfig(XpHostRig &rig, const QByteArray &text)
{
    const QString file = rig.tree.path(QString::fromLatin1(XpHostRig::ConfigFile));
    QDir().mkpath(QFileInfo(file).path());
    QFile config(file);
    return config.open(QIODevice::WriteOnly) && config.write(text) == text.size();
}

struct Ids
{
    VarProtocolClient::FindResult command, dataRef, user, catalogue;
};

Ids findNames(XpHostRig &rig)
{
    VarProtocolClient client;
    Ids ids;
    if (!rig.connect(client))
        return ids;
    ids.command = client.findOne(8, "sim/operation/quit");
    ids.dataRef = client.findOne(9, "sim/flightmodel/position/latitude;double");
    ids.user = client.findOne(4, "speed;int32");
    ids.catalogue = client.findOne(3, "uni.control.aileron.axis");
    client.findOne(8, "sim/operation/pause_toggle");  // a second command: the first keeps its id
    return ids;
}

} // namespace

class TstXpPlugin : public QObject
{
    Q_OBJECT

private slots:
    // X-Plane is told no while a SimConnect build of the plug-in program holds the guard.
    void startIsRefusedWhileASimConnectBuildRuns()
    {
        XpHostRig rig;
        QVERIFY(rig.tree.isValid());
        ChildProcess simConnectBuild;
        simConnectBuild.setEnv(QStringLiteral("VE_TEST_VARSERVER_PORT"), QString::number(xpFreePort()));
        simConnectBuild.setEnv(QStringLiteral("VE_TEST_LINK_STATE"), QStringLiteral("0"));
        simConnectBuild.setEnv(QStringLiteral("TMPDIR"), rig.tree.root());
        QVERIFY(simConnectBuild.start(rig.tree.program(QStringLiteral("VePluginP3D4")), {}, rig.tree.binDir()));
        QVERIFY(simConnectBuild.waitForOutput(QStringLiteral("[server] is listening at"), 10000));

        QVERIFY(rig.launch());
        QVERIFY(rig.host.waitForExit(15000));
        QCOMPARE(rig.host.exitCode(), 3);
        QVERIFY(rig.host.output().contains(QStringLiteral("XPluginStart 0\nbuffers untouched\n")));
        // Nothing logged, no file made.
        QVERIFY(!QFile::exists(rig.tree.path(QString::fromLatin1(XpHostRig::LogFile))));
        QVERIFY(!QDir(rig.xplaneRoot() + QStringLiteral("/Resources")).exists());
        QVERIFY(simConnectBuild.isRunning());
    }

    // The guard is only tested: a SimConnect build started later still runs,
    // and finds the port taken.
    void startGivesItsTextsAndLeavesTheGuardFree()
    {
        XpHostRig rig;
        QVERIFY(rig.start());
        const QString output = rig.host.output();
        QVERIFY(output.contains(QStringLiteral("XPluginStart 1\n")));
        QVERIFY(output.contains(QStringLiteral("name: Velmora Plugin\n")));
        QVERIFY(output.contains(QStringLiteral("signature: Velmora Plugin for X-Plane 11 - x64 - Internal\n")));
        QVERIFY(output.contains(QStringLiteral("description: Velmora Plugin - Version 1.0.0.0\n")));

        ChildProcess simConnectBuild;
        simConnectBuild.setEnv(QStringLiteral("VE_TEST_VARSERVER_PORT"), QString::number(rig.port));
        simConnectBuild.setEnv(QStringLiteral("VE_TEST_LINK_STATE"), QStringLiteral("0"));
        simConnectBuild.setEnv(QStringLiteral("TMPDIR"), rig.tree.root());
        QVERIFY(simConnectBuild.start(rig.tree.program(QStringLiteral("VePluginP3D4")), {}, rig.tree.binDir()));
        QVERIFY(simConnectBuild.waitForOutput(QStringLiteral("bind failure"), 10000));
        QVERIFY(simConnectBuild.isRunning());
        VarProtocolClient client;
        QVERIFY(rig.connect(client));
        QCOMPARE(client.hello(), 2);
        QCOMPARE(rig.offThread(), QStringLiteral("0"));
    }

    void enableDisableEnable()
    {
        XpHostRig rig;
        QVERIFY(rig.start(false));
        const QString threadsBefore =
            QRegularExpression(QStringLiteral("^threads (\\d+)$"), QRegularExpression::MultilineOption)
                .match(rig.host.output())
                .captured(1);
        QVERIFY(!threadsBefore.isEmpty());

        // Enabled: banner, the settings file's default, one callback every 0.016 s, the port served.
        QStringList messages = rig.logMessages();
        QCOMPARE(messages.value(0), Dashes);
        QVERIFY(messages.contains(QStringLiteral(" Laminar Research X-Plane 11 - x64")));
        QVERIFY(messages.contains(QStringLiteral(" Velmora Plugin - Release v1.0.0.0, on architecture %1.")
                                      .arg(QSysInfo::currentCpuArchitecture())));
        QVERIFY(messages.contains(QStringLiteral(" Build with Qt v%1.").arg(qVersion())));
        QVERIFY(messages.contains(
            QStringLiteral("- Loading configurations: Resources/plugins/VePlugin/VePluginXP11.ini")));
        QFile config(rig.tree.path(QString::fromLatin1(XpHostRig::ConfigFile)));
        QVERIFY(config.open(QIODevice::ReadOnly));
        QVERIFY(config.readAll().contains("Logger.Level=info"));
        QCOMPARE(rig.control.value(QStringLiteral("status"), QStringLiteral("callbacks")), QStringLiteral("1"));
        QCOMPARE(rig.control.value(QStringLiteral("status"), QStringLiteral("interval")), QStringLiteral("0.016"));
        QCOMPARE(rig.control.value(QStringLiteral("status"), QStringLiteral("refcon")), QStringLiteral("null"));
        QTRY_VERIFY_WITH_TIMEOUT(rig.control.value(QStringLiteral("status"), QStringLiteral("passes")).toInt() > 5, 5000);
        QCOMPARE(rig.control.value(QStringLiteral("status"), QStringLiteral("returned")), QStringLiteral("0.016"));
        const Ids first = findNames(rig);
        QCOMPARE(first.command, (VarProtocolClient::FindResult{8, 1, 4, 2, 2}));
        QCOMPARE(first.dataRef.id, quint16(1));
        QCOMPARE(first.user.id, quint16(1));
        QCOMPARE(first.catalogue.id, quint16(379));

        // Disabled: threads joined, the port closed, no callback, the closing lines.
        VarProtocolClient connected;
        QVERIFY(rig.connect(connected));
        QCOMPARE(connected.hello(), 2);
        QStringList answer;
        QVERIFY(rig.control.command(QStringLiteral("disable"), &answer));
        QVERIFY(connected.waitForClosed(3000));
        // Qt's threads are detached: a joined one leaves the process a moment after its end.
        QTRY_COMPARE_WITH_TIMEOUT(rig.control.value(QStringLiteral("status"), QStringLiteral("threads")),
                                  threadsBefore, 5000);
        QCOMPARE(rig.control.value(QStringLiteral("status"), QStringLiteral("callbacks")), QStringLiteral("0"));
        VarProtocolClient refused;
        QVERIFY(!refused.connectTo(rig.port, QStringLiteral("127.0.0.1"), 1000));
        messages = rig.logMessages();
        QCOMPARE(messages.mid(messages.size() - 3), ClosingLines);

        // Enabled again: a new log, the same ids for the same names.
        QVERIFY(rig.control.command(QStringLiteral("enable")));
        QTRY_VERIFY_WITH_TIMEOUT(rig.connect(connected), 5000);
        messages = rig.logMessages();
        QCOMPARE(messages.value(0), Dashes);
        QVERIFY(!messages.contains(QStringLiteral("#EOF#")));
        const Ids second = findNames(rig);
        QCOMPARE(second.command, first.command);
        QCOMPARE(second.dataRef, first.dataRef);
        QCOMPARE(second.user, first.user);
        QCOMPARE(second.catalogue, first.catalogue);
        QCOMPARE(rig.control.value(QStringLiteral("status"), QStringLiteral("callbacks")), QStringLiteral("1"));

        // A disable right after an enable, before the plug-in thread has started its loop.
        QVERIFY(rig.control.command(QStringLiteral("disable")));
        for (int round = 0; round < 5; ++round) {
            answer.clear();
            QVERIFY(rig.control.commands({QStringLiteral("enable"), QStringLiteral("disable")}, &answer));
            QCOMPARE(answer.size(), 2);
            const int ms = QRegularExpression(QStringLiteral("XPluginDisable in (\\d+) ms"))
                               .match(answer.last()).captured(1).toInt();
            QVERIFY2(ms < 1000, qPrintable(answer.last()));
        }
        QTRY_COMPARE_WITH_TIMEOUT(rig.control.value(QStringLiteral("status"), QStringLiteral("threads")),
                                  threadsBefore, 5000);
        QCOMPARE(rig.offThread(), QStringLiteral("0"));
    }

    // The banner is always written; after it the configured level holds.
    void logLevelFollowsTheSettingsAfterTheBanner()
    {
        XpHostRig rig;
        QVERIFY(writeConfig(rig, "[General]\nLogger.Level=error\n"));
        QVERIFY(rig.start());
        QStringList messages = rig.logMessages();
        QCOMPARE(messages.value(0), Dashes);
        QVERIFY(messages.contains(QStringLiteral("- Plugin initialization.")));
        QVERIFY(!messages.contains(QStringLiteral("Velmora/XpServer, is running.")));
        QVERIFY(!messages.contains(QStringLiteral("Velmora/Services, start.")));
        QVERIFY(rig.control.command(QStringLiteral("disable")));
        messages = rig.logMessages();
        for (const QString &line : ClosingLines)
            QVERIFY(!messages.contains(line));
        QCOMPARE(rig.offThread(), QStringLiteral("0"));
    }

    // The three managers exist before the plug-in thread takes them.
    void managersAreMadeBeforeThePluginThread()
    {
        XpHostRig rig;
        QVERIFY(writeConfig(rig, "[General]\nLogger.Level=all\n"));
        QVERIFY(rig.start());
        const QStringList messages = rig.logMessages();
        const int services = messages.indexOf(QStringLiteral("Velmora/Services, start."));
        QVERIFY(services > 0);
        for (const char *manager : {"Velmora/XpCommands/Manager, create.", "Velmora/XpDataRefs/Manager, create.",
                                    "Velmora/Manager/Manager, create."}) {
            const int made = messages.indexOf(QString::fromLatin1(manager));
            QVERIFY2(made > 0 && made < services, manager);
        }
        QCOMPARE(rig.offThread(), QStringLiteral("0"));
    }

    // Messages change nothing; a flight loop called after disable does nothing
    // but return the interval; stop writes nothing.
    void messagesLateLoopsAndStop()
    {
        XpHostRig rig;
        QVERIFY(rig.start());
        // Lines that come late under load: the session thread's first, and the
        // listener's for the start's probe connection, once it notices it closed.
        QVERIFY(rig.host.waitForOutput(QStringLiteral("Velmora/Session, begin."), 10000));
        QVERIFY(rig.host.waitForOutput(QStringLiteral("[session] closed #1"), 10000));
        // The host prints a line before the log file has it.
        QTRY_VERIFY_WITH_TIMEOUT(!rig.logMessages().filter(QStringLiteral("[session] closed #1")).isEmpty(), 10000);
        QVERIFY(rig.control.command(QStringLiteral("calls --clear")));
        const QStringList before = rig.logMessages();
        QVERIFY(rig.control.command(QStringLiteral("message 7 103")));
        QStringList calls;
        QVERIFY(rig.control.command(QStringLiteral("calls"), &calls));
        QCOMPARE(calls, QStringList());
        QCOMPARE(rig.logMessages(), before);

        QVERIFY(rig.control.command(QStringLiteral("disable")));
        QVERIFY(rig.control.command(QStringLiteral("calls --clear")));
        QCOMPARE(rig.single(QStringLiteral("callback")), QStringLiteral("returned 0.016"));
        calls.clear();
        QVERIFY(rig.control.command(QStringLiteral("calls"), &calls));
        QCOMPARE(calls, QStringList());
        QCOMPARE(rig.offThread(), QStringLiteral("0"));

        const QStringList disabled = rig.logMessages();
        QVERIFY(rig.control.command(QStringLiteral("quit")));
        QVERIFY(rig.host.waitForExit(10000));
        QCOMPARE(rig.host.exitCode(), 0);
        QVERIFY(rig.host.output().contains(QStringLiteral("XPluginStop\n")));
        QCOMPARE(rig.logMessages(), disabled);
    }
};

QTEST_GUILESS_MAIN(TstXpPlugin)
#include "tst_xpplugin.moc"
