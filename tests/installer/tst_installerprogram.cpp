// The VeInstaller program, started from a private copy of the built tree on a
// copy of the demo machine: its start-up, its log, its one-copy guard.
#include "InstallerFixture.h"

#include "support/ChildProcess.h"
#include "support/TestTree.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>

namespace {

// The log path is relative to the test tree's root, so it is passed through tree.path.
const QString LogFile = QStringLiteral("data/log/VeInstaller.log");
const QString Running = QStringLiteral("- Application is running.");

// An unreadable or missing file reads as empty, so waitForLog simply keeps polling until the log
// appears.
QByteArray readFile(const QString &path)
{
    QFile in(path);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

// The texts of the log's lines, after their time stamp and tag.
QStringList messages(const QByteArray &log)
{
    // The pattern strips a time stamp with milliseconds and a five-character bracketed tag such as
    // "[ERROR]". Lines without that prefix are kept as they are.
    static const QRegularExpression prefix(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\[[A-Z ]{5}\\] "));
    QStringList out;
    // Splitting on '\n' leaves a trailing empty entry when the log ends with a line break, so
    // callers filter out blank entries.
    for (QString line : QString::fromUtf8(log).split(QLatin1Char('\n')))
        out << line.remove(prefix);
    return out;
}

// Pairs a private copy of the built tree with a fake machine root. prepare must succeed before
// launch, since launch reads both.
struct Installation
{
    TestTree tree;
    FakeRoot machine;

    bool prepare() { return tree.isValid() && machine.loadDemo(); }
    QByteArray log() const { return readFile(tree.path(LogFile)); }
    // The console shows a line just before the file gets it.
    bool waitForLog(const QByteArray &text) const
    {
        // Polls every 20 ms for about ten seconds. The final check catches text that arrived
        // during the last wait.
        for (int waited = 0; waited < 10000 && !log().contains(text); waited += 20)
            QTest::qWait(20);
        return log().contains(text);
    }
    bool launch(ChildProcess &child) const
    {
        child.setEnv(QStringLiteral("VE_TEST_MSGBOX"), QStringLiteral("auto"));
        // The root variable points the program at the fake machine instead of the real drives, and
        // the program starts with the tree's root as its working folder.
        child.setEnv(QStringLiteral("VELMORA_INSTALLER_ROOT"), machine.root());
        return child.start(tree.program(QStringLiteral("VeInstaller")), {}, tree.root());
    }
};

} // namespace

class TstInstallerProgram : public QObject
{
    Q_OBJECT

private slots:
    void startsFreshDetectsAndEndsInOrder()
    {
        Installation setup;
        QVERIFY(setup.prepare());
        QVERIFY(QFile(setup.tree.path(LogFile)).open(QIODevice::WriteOnly));   // an old log, to be replaced
        ChildProcess child;
        QVERIFY(setup.launch(child));
        QVERIFY(child.waitForOutput(QStringLiteral("   Found at: C:/Velmora/1.0/win64/VeService.exe")));
        QVERIFY(setup.waitForLog("   Found at: C:/Velmora/1.0/win64/VeService.exe"));

        const QStringList lines = messages(setup.log());
        const QString dashes(79, QLatin1Char('-'));
        QCOMPARE(lines.value(0), dashes);
        QCOMPARE(lines.value(12), QString());
        QCOMPARE(lines.mid(13, 4), (QStringList{dashes, QStringLiteral(" Velmora Installer - Version: 1.0.0.0"), dashes,
                                                QStringLiteral("- Loading configurations: ../data/config/VeInstaller.ini")}));
        const QStringList steps = {
            QStringLiteral("- Resource ../resources/FeatherIcons.rcc registered."),
            QStringLiteral("- Resource ../resources/Fonts.rcc registered."),
            QStringLiteral("- Load Native event filter."),
            QStringLiteral("- Load main interface window."),
            QStringLiteral("- All resources is loaded."),
            Running,
            QStringLiteral(":: Checking the installation of Microsoft Flight Simulator 2020 (Steam)"),
            QStringLiteral("   Found at: C:/Users/User/AppData/Roaming/Lockheed Martin/Prepar3D v5"),
            QStringLiteral("   Found at: E:/Games/X-Plane 11 Demo/"),
            QStringLiteral("   Found at: C:/Velmora/1.0/win64/VeService.exe"),
        };
        int at = 17;
        // Each step must appear after the previous one, and other lines may sit between them.
        // Searching from at = next + 1 keeps the order strict.
        for (const QString &step : steps) {
            const int next = lines.indexOf(step, at);
            QVERIFY2(next >= at, qPrintable(step));
            at = next + 1;
        }
        QVERIFY(QFile::exists(setup.tree.path(QStringLiteral("data/config/VeInstaller.ini"))));

        child.terminate();   // the end of the session: no question, exit 0
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        // The regular expression drops blank entries such as the one after the final line break,
        // so "[EOF]" must be the last line with text.
        QCOMPARE(messages(setup.log()).filter(QRegularExpression(QStringLiteral("\\S"))).last(), QStringLiteral("[EOF]"));
    }

    void secondCopyWarnsAndLeavesTheFirstOneAlone()
    {
        Installation setup;
        QVERIFY(setup.prepare());
        ChildProcess first;
        QVERIFY(setup.launch(first));
        QVERIFY(first.waitForOutput(QStringLiteral("   Found at: C:/Velmora/1.0/win64/VeService.exe")));
        QVERIFY(setup.waitForLog("   Found at: C:/Velmora/1.0/win64/VeService.exe"));
        const QByteArray log = setup.log();

        ChildProcess second;
        QVERIFY(setup.launch(second));
        QVERIFY(second.waitForExit(30000));
        QCOMPARE(second.exitCode(), 0);
        // This text is the warning box, which appears in the second copy's output under the
        // message-box setting chosen in launch.
        QVERIFY(second.output().contains(QStringLiteral("MessageBox [Warning !] An instance of this application is running !")));
        QCOMPARE(setup.log(), log);
        QVERIFY(first.isRunning());
    }

    void errorLevelKeepsOnlyErrors()
    {
        Installation setup;
        QVERIFY(setup.prepare());
        QFile ini(setup.tree.path(QStringLiteral("data/config/VeInstaller.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        // The configuration is replaced by one holding only the error log level, so every
        // informational line after the header disappears.
        ini.write("[General]\nLogger.Level=error\n");
        ini.close();
        // Removing this file from the fake machine causes the first of the two expected errors.
        QVERIFY(QFile::remove(setup.machine.real(QStringLiteral("C:/Velmora/1.0/win64/tls/qschannelbackend.dll"))));
        ChildProcess child;
        QVERIFY(setup.launch(child));
        QVERIFY(child.waitForOutput(QStringLiteral("VePluginXP12.dll")));
        child.terminate();

        const QStringList lines = messages(setup.log());
        const int loading = lines.indexOf(QStringLiteral("- Loading configurations: ../data/config/VeInstaller.ini"));
        // The header lines are still written at level error, since the loading line keeps index
        // 16.
        QCOMPARE(loading, 16);
        // The "." filter drops empty lines, leaving only the error messages.
        const QStringList after = lines.mid(loading + 1).filter(QRegularExpression(QStringLiteral(".")));
        QCOMPARE(after, (QStringList{
                            QStringLiteral("   File for install not found: C:/Velmora/1.0/win64/tls/qschannelbackend.dll"),
                            QStringLiteral("   File of repository not found: C:/Velmora/1.0/win64/VePluginXP12.dll")}));
        // messages() strips the tag, so the raw log is checked to confirm the ERROR tag itself.
        QVERIFY(setup.log().contains("[ERROR]    File of repository not found"));
    }
};

QTEST_GUILESS_MAIN(TstInstallerProgram)
#include "tst_installerprogram.moc"
