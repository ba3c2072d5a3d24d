// The built SimConnect plug-in program, started from a private copy of the
// built tree and spoken to over real TCP.
#include "support/ChildProcess.h"
#include "support/TestPorts.h"
#include "support/TestTree.h"
#include "support/VarProtocolCases.h"
#include "support/VarProtocolClient.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include <csignal>

namespace {

using Client = VarProtocolClient;
using VarProtocolCases::hex;

// Name of the build started by default. LogFile and the ini path checked in startUpLog carry the
// same name, so changing one means changing the others.
const char *const Program = "VePluginP3D4";
const QString LogFile = QStringLiteral("data/log/VePluginP3D4.log");
// start waits for this text in the program's output before any test connects, so a test never
// races the listener.
const QString ListeningLine = QStringLiteral("[server] is listening at");

quint16 freePort()
{
    return TestPorts::freePort();
}

// Reads a whole log under the tree. Other builds pass their own relative path. A missing or
// unopenable file gives an empty list rather than a failure, so callers check isEmpty or sizes
// themselves. Empty lines are dropped by the split, so blank log lines never count.
QStringList logLines(const TestTree &tree, const QString &file = LogFile)
{
    QFile log(tree.path(file));
    if (!log.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
}

// The text of a log line after its time stamp and tag.
QString message(const QString &line)
{
    // Matches a date and a time with milliseconds, then a bracketed tag of exactly five capitals
    // or spaces (such as "[INFO ]" or "[WARN ]"), then one space. It is static so it is built
    // once. A line without this prefix comes back unchanged.
    static const QRegularExpression prefix(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\[[A-Z ]{5}\\] "));
    // remove works in place and the argument is const, so a copy is stripped.
    QString text = line;
    return text.remove(prefix);
}

// One running plug-in program in its own tree, on its own port.
struct Plugin
{
    // A private copy of the built tree. The program's log, config and single-instance guard all
    // land under it, so parallel tests never share them.
    TestTree tree;
    ChildProcess process;
    // Zero means "not chosen yet". start picks a free port only then, so a test may set a port
    // first, as portTakenIsLoggedAndTheProgramRunsOn does.
    quint16 port = 0;

    // The link state is always given through the hook, so a simulator stand-in
    // that another test runs at the same time never reaches these programs.
    bool start(const QString &linkState = QStringLiteral("0"), const QString &program = QString::fromLatin1(Program),
               const QStringList &args = {}, const QString &readyLine = ListeningLine)
    {
        // With no tree there is nothing to run, so fail before launching anything.
        if (!tree.isValid())
            return false;
        if (!port)
            port = freePort();
        // Both the launch and the ready line must succeed. A program that starts but never prints
        // readyLine within 10 s fails here.
        return launch(process, linkState, program, args) && process.waitForOutput(readyLine, 10000);
    }

    // Kept apart from start so a second ChildProcess can be run against the same tree and port
    // without waiting for a ready line. The copy tests need this because their second program is
    // expected to exit.
    bool launch(ChildProcess &child, const QString &linkState, const QString &program, const QStringList &args = {})
    {
        child.setEnv(QStringLiteral("VE_TEST_VARSERVER_PORT"), QString::number(port));
        child.setEnv(QStringLiteral("VE_TEST_LINK_STATE"), linkState);
        // Because each Plugin has its own tree, programs in different tests never find each
        // other's guard and never exit as a second copy.
        child.setEnv(QStringLiteral("TMPDIR"), tree.root());  // the single-instance guard lives here
        // The working directory is bin, which is why the log shows config paths as
        // "../data/config/..." and module files as "Modules/VePlugin/...".
        return child.start(tree.program(program), args, tree.binDir());
    }

    bool connect(Client &client) { return client.connectTo(port); }
};

} // namespace

class TstPluginProgram : public QObject
{
    Q_OBJECT

private slots:
    // For every link state other than the serving one, only hello gets a real answer. Every other
    // request gets the same five-byte refusal, and the connection survives all of them.
    void notReadyAnswersOnlyHello()
    {
        // Each state gets its own program and tree, since the state reaches the program only
        // through its environment at launch.
        for (const QString &state : {QStringLiteral("0"), QStringLiteral("2"), QStringLiteral("4")}) {
            Plugin plugin;
            QVERIFY(plugin.start(state));
            Client client;
            QVERIFY(plugin.connect(client));
            // Hello is answered identically whatever the link state.
            QCOMPARE(client.exchange(hex("07 00 00 00 01 00 00")), hex("05 00 00 00 02"));
            const QByteArray requests[] = {
                hex("07 00 00 00 03 00 00"),
                Client::findFrame({{4, "speed;int32"}}),
                hex("0A 00 00 00 07 04 01 00 00 00"),
                hex("0E 00 00 00 09 04 01 00 2A 00 00 00 00 00"),
                hex("07 00 00 00 02 00 00"),
            };
            // Every kind of request in the list, including a find, a read and a write, must give
            // the same refusal.
            for (const QByteArray &request : requests)
                QCOMPARE(client.exchange(request), hex("05 00 00 00 FD"));
            // Still connected, and hello still answered.
            QCOMPARE(client.exchange(hex("07 00 00 00 01 00 00")), hex("05 00 00 00 02"));
        }
    }

    // With state 3 the program serves requests. The exact reply bytes are pinned here, together
    // with the log lines the user-variable file produces.
    void readyAnswersByteForByte()
    {
        Plugin plugin;
        // The file goes under bin because the program runs there and looks for Modules/VePlugin
        // relative to it.
        QDir().mkpath(plugin.tree.path("bin/Modules/VePlugin"));
        QFile file(plugin.tree.path("bin/Modules/VePlugin/var_user.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The content holds a blank line, a comment line, an upper-case type, a sized string and a
        // bool. The log check below shows that blank and comment lines are not echoed, while the
        // refused bool line still is.
        file.write("speed;int32\n\n//comment\nflag;UINT8\nname;string;16\nx;bool\n");
        file.close();
        QVERIFY(plugin.start(QStringLiteral("3")));
        Client client;
        QVERIFY(plugin.connect(client));

        QCOMPARE(client.exchange(hex("07 00 00 00 01 00 00")), hex("05 00 00 00 02"));
        QCOMPARE(client.exchange(hex("07 00 00 00 03 00 00")), hex("05 00 00 00 04"));
        QCOMPARE(client.exchange(hex("07 00 00 00 02 00 00")), hex("05 00 00 00 00"));
        // A catalogue name: its row as id, string of 32 bytes, read only.
        QCOMPARE(client.exchange(hex("1E 00 00 00 05 03 15") + "varbase.general.name" + hex("00 00 00")),
                 hex("0D 00 00 00 06 03 01 00 0B 20 00 01 00"));
        // Declared by the file: speed 1, flag 2, name 3; x;bool refused.
        QCOMPARE(client.exchange(Client::findFrame({{4, "speed;int32"}, {4, "x;bool"}, {4, "name;string;16"}})),
                 hex("1B 00 00 00 06 04 01 00 05 04 00 03 04 00 00 00 00 00 00 04 03 00 0B 10 00 03 00"));
        // The write must come before the read. The read then expects back the very bytes just
        // written to id 1.
        QCOMPARE(client.exchange(hex("0E 00 00 00 09 04 01 00 2A 00 00 00 00 00")), hex("06 00 00 00 0A 00"));
        QCOMPARE(client.exchange(hex("0A 00 00 00 07 04 01 00 00 00")), hex("0A 00 00 00 08 2A 00 00 00 00"));
        QCOMPARE(client.exchange(Client::findFrame({{2, "reg;a|b|c|d|e|"}, {2, "read;1"}})),
                 hex("14 00 00 00 06 02 01 00 0C 53 00 02 02 01 00 0C 53 00 01 00"));

        // The file's lines are located by content rather than by position, since banner lines come
        // first.
        const QStringList lines = logLines(plugin.tree);
        const int loading = lines.indexOf(QRegularExpression(".*Loading file: Modules/VePlugin/var_user.txt$"));
        // The banner always precedes loading, so the index must be above zero, not merely found.
        QVERIFY(loading > 0);
        QStringList fileLines;
        // Stops after six messages, or earlier at the end of the log. In that case the comparison
        // below fails instead of reading past the list.
        for (int i = loading; i < lines.size() && fileLines.size() < 6; ++i)
            fileLines << message(lines[i]);
        QCOMPARE(fileLines, (QStringList{"Loading file: Modules/VePlugin/var_user.txt", "  speed;int32", "  flag;UINT8",
                                         "  name;string;16", "  x;bool",
                                         "Closing file: Modules/VePlugin/var_user.txt"}));
    }

    // All clients of one program share a single table. Ids are numbered per program rather than
    // per connection, and a value written by one client is read by another.
    void twoClientsShareIdsAndValues()
    {
        Plugin plugin;
        QVERIFY(plugin.start(QStringLiteral("3")));
        Client a, b;
        QVERIFY(plugin.connect(a));
        QVERIFY(plugin.connect(b));
        // The first name ever found in a fresh program gets id 1.
        const Client::FindResult first = a.findOne(4, "shared;int32");
        QCOMPARE(first, (Client::FindResult{4, 1, 5, 4, 3}));
        // A new name found by the other connection takes the next id, 2, showing the counter is
        // shared.
        QCOMPARE(b.findOne(4, "other;int8").id, quint16(2));
        // Finding an already known name from another client returns the identical result, not a
        // new entry.
        QCOMPARE(b.findOne(4, "shared;int32"), first);
        // a writes four bytes and b must read back exactly those bytes.
        QVERIFY(a.write({{4, 1, hex("78 56 34 12")}}));
        bool ok = false;
        QCOMPARE(b.read({{4, 1, {}}}, &ok), hex("78 56 34 12"));
        QVERIFY(ok);
        // Kind-2 names get id 1 even though kind 4 already used ids 1 and 2, so each kind is
        // numbered on its own. The second client sees the same id.
        QCOMPARE(a.findOne(2, "reg;probe").id, quint16(1));
        QCOMPARE(b.findOne(2, "reg;probe").id, quint16(1));
    }

    // Writers put blocks of one repeated byte; readers must never see a block
    // mixing two writes, which would show two requests served at once.
    void requestsAreServedOneAtATime()
    {
        // Six threads run 40 requests each: even threads write and odd threads read a 60000-byte
        // block. A torn block, meaning mixed bytes, would show two requests overlapping.
        Plugin plugin;
        QVERIFY(plugin.start(QStringLiteral("3")));
        {
            // The setup client lives in its own scope, so it is gone before the threads start. The
            // block must be the first name, with id 1, because the threads use that id directly.
            Client setup;
            QVERIFY(plugin.connect(setup));
            // The third field sets the block's size to 60000, which is the length every write uses
            // and every read must return.
            QCOMPARE(setup.findOne(4, "block;data;60000").id, quint16(1));
        }
        // Counters are atomic because all threads bump them. Test macros are left to the main
        // thread after the join.
        std::atomic<int> torn{0};
        std::atomic<int> failures{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 6; ++t) {
            // t is captured by value because the loop variable moves on. Everything else,
            // including the plugin's port and the counters, is shared by reference.
            threads.emplace_back([&, t] {
                Client client;
                if (!client.connectTo(plugin.port)) {
                    ++failures;
                    return;
                }
                for (int i = 0; i < 40; ++i) {
                    if (t % 2 == 0) {
                        // Each write fills the block with one byte 'a' + t + i % 7. For example, t
                        // = 2 and i = 9 gives 'a' + 2 + 2 = 'e'.
                        if (!client.write({{4, 1, QByteArray(60000, char('a' + t + i % 7))}}))
                            ++failures;
                    } else {
                        bool ok = false;
                        const QByteArray value = client.read({{4, 1, {}}}, &ok);
                        // A failed or short read counts as a failure, not as tearing, so the two
                        // counts never mix.
                        if (!ok || value.size() != 60000)
                            ++failures;
                        else if (value.count(value[0]) != value.size())
                            ++torn;
                    }
                }
            });
        }
        // All threads must be joined before the counters are read.
        for (std::thread &thread : threads)
            thread.join();
        QCOMPARE(failures.load(), 0);
        QCOMPARE(torn.load(), 0);
    }

    // Frames that cannot be held or taken apart end that connection (or that
    // request) only; another client is served throughout.
    void badFramesEndOnlyTheirConnection_data()
    {
        // Each row gives the raw bytes to send, whether the program must close that connection,
        // and the reply expected otherwise.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<QByteArray>("reply");

        // The rows come from the shared protocol cases, so this program is held to the same table
        // as other servers using them.
        for (const VarProtocolCases::BadFrame &bad : VarProtocolCases::badFrames())
            QTest::newRow(bad.name) << bad.bytes << bad.closes << bad.reply;
    }

    void badFramesEndOnlyTheirConnection()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, closes);
        QFETCH(QByteArray, reply);

        Plugin plugin;
        QVERIFY(plugin.start(QStringLiteral("3")));
        // Sending, waiting and checking the other client all happen in checkBadFrame. Each row
        // gets a fresh program, so no state carries over between rows.
        VarProtocolCases::checkBadFrame(plugin.port, bytes, closes, reply);
    }

    // Three connections, one after another from the same local address, each send a frame the
    // program refuses and closes. The log must hold a single warning for all three.
    void refusedFramesAreLoggedOncePerPeer()
    {
        Plugin plugin;
        QVERIFY(plugin.start(QStringLiteral("3")));
        for (int i = 0; i < 3; ++i) {
            Client bad;
            QVERIFY(plugin.connect(bad));
            QVERIFY(bad.sendRaw(hex("03 00 00 00 01")));
            // Waiting for the close makes sure the program has handled each bad frame before the
            // next connection and before the log is read.
            QVERIFY(bad.waitForClosed(3000));
        }
        Client good;
        QVERIFY(plugin.connect(good));
        // A normal client is still served afterwards, so refusing frames did not disturb the
        // listener.
        QCOMPARE(good.hello(), 2);
        const QStringList refused = logLines(plugin.tree).filter(QStringLiteral("frame of 3 bytes refused"));
        QCOMPARE(refused.size(), 1);
        // The one line carries the warning tag.
        QVERIFY(refused.first().contains("[WARN ] "));
    }

    // A second program started in the same tree finds the first one's guard under TMPDIR. It exits
    // with code 0, prints nothing, and leaves the first one's log alone.
    void secondCopyExitsSilently()
    {
        Plugin plugin;
        QVERIFY(plugin.start());
        // The log must already hold lines, or the first-line comparison below would prove nothing.
        const QStringList before = logLines(plugin.tree);
        QVERIFY(!before.isEmpty());
        ChildProcess second;
        // launch is used rather than start, since this copy is expected to exit and never print
        // the listening line.
        QVERIFY(plugin.launch(second, QStringLiteral("0"), QString::fromLatin1(Program)));
        QVERIFY(second.waitForExit(5000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(second.output(), QString());
        // The first copy's log is neither cleared nor written to by the second.
        const QStringList after = logLines(plugin.tree);
        // Starting a program replaces the old log (see startUpLog), so an unchanged first line
        // shows the second copy never opened it for writing.
        QCOMPARE(after.first(), before.first());
        // The initialization line occurs once, so nothing was appended.
        QCOMPARE(after.filter("- Plugin initialization.").size(), 1);
        // Another build shares the guard.
        ChildProcess other;
        // A different build name run with the same TMPDIR also stops at the guard.
        QVERIFY(plugin.launch(other, QStringLiteral("0"), QStringLiteral("VePluginFS2024")));
        QVERIFY(other.waitForExit(5000));
        QCOMPARE(other.exitCode(), 0);
        // That build would log under its own name, so the missing file shows it ended before
        // logging.
        QVERIFY(!QFile::exists(plugin.tree.path("data/log/VePluginFS2024.log")));
        // The first copy keeps running through both refused starts.
        QVERIFY(plugin.process.isRunning());
    }

    // The killed program's guard does not stop a later program. The new one reaches its listening
    // line on the same port and answers hello.
    void killedCopyDoesNotBlockTheNext()
    {
        Plugin plugin;
        QVERIFY(plugin.start());
        plugin.process.kill();
        QVERIFY(!plugin.process.isRunning());
        ChildProcess next;
        QVERIFY(plugin.launch(next, QStringLiteral("3"), QString::fromLatin1(Program)));
        // launch does not wait, so the ready line is awaited here.
        QVERIFY(next.waitForOutput(ListeningLine, 10000));
        Client client;
        QVERIFY(plugin.connect(client));
        QCOMPARE(client.hello(), 2);
    }

    // SIGINT brings an orderly shutdown. Open sessions are force-killed before the server stops,
    // the quit line follows, and the log ends with three fixed lines.
    void ctrlCWritesTheClosingLines()
    {
        Plugin plugin;
        QVERIFY(plugin.start());
        Client client, second, leaving;
        for (Client *each : {&client, &second, &leaving}) {
            QVERIFY(plugin.connect(*each));
            QCOMPARE(each->hello(), 2);
        }
        // Sessions are numbered per connection, so #3 is the client named leaving.
        QVERIFY(plugin.process.waitForOutput("[session] running #3", 5000));
        // A client that leaves ends only its own session.
        leaving.close();
        // The closed line is awaited first, so the hello below really runs after that session
        // ended.
        QVERIFY(plugin.process.waitForOutput("[session] closed #3", 5000));
        QCOMPARE(client.hello(), 2);
        ::kill(pid_t(plugin.process.pid()), SIGINT);
        QVERIFY(plugin.process.waitForExit(10000));
        QCOMPARE(plugin.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(plugin.process.exitCode(), 0);
        // Both remaining clients are disconnected by the shutdown itself.
        QVERIFY(client.waitForClosed(1000));
        QVERIFY(second.waitForClosed(1000));

        QStringList messages;
        for (const QString &line : logLines(plugin.tree))
            messages << message(line);
        // Enough lines must exist for the last-three slice and the order checks.
        QVERIFY(messages.size() > 6);
        // These three messages close every orderly run and must be the very last.
        QCOMPARE(messages.mid(messages.size() - 3), (QStringList{"- Unloading and flush logger.", ".", "#EOF#"}));
        const int quit = messages.indexOf("Velmora/Session, quit.");
        const int stopped = messages.indexOf(QRegularExpression(".*\\[server\\] stop at.*"));
        const int killed1 = messages.indexOf(QRegularExpression(".*\\[session\\] force kill #1.*"));
        const int killed2 = messages.indexOf(QRegularExpression(".*\\[session\\] force kill #2.*"));
        // indexOf gives -1 when a line is absent. The "> 0" guard catches missing kills, and a
        // missing stop line (-1) makes the qMax comparison fail.
        QVERIFY(killed1 > 0 && killed2 > 0 && qMax(killed1, killed2) < stopped);
        // The stop comes before quit, and quit before the closing three lines. A missing quit (-1)
        // fails the first comparison.
        QVERIFY(stopped < quit && quit < messages.size() - 3);
    }

    // SIGTERM is not handled like SIGINT. QProcess reports a death by signal as CrashExit, and
    // none of the closing lines reach the log.
    void otherConsoleEventsEndWithoutClosingLines()
    {
        Plugin plugin;
        QVERIFY(plugin.start());
        ::kill(pid_t(plugin.process.pid()), SIGTERM);
        QVERIFY(plugin.process.waitForExit(5000));
        QCOMPARE(plugin.process.exitStatus(), QProcess::CrashExit);
        QVERIFY(!logLines(plugin.tree).join('\n').contains("#EOF#"));
    }

    // Three things are prepared before start: a stale log, an ini that lowers the logger level to
    // error, and a user-variable file.
    void startUpLog()
    {
        Plugin plugin;
        // The log directory must exist before the stale file can be created in it.
        QDir().mkpath(plugin.tree.path("data/log"));
        QFile stale(plugin.tree.path(LogFile));
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.write("previous run\n");
        stale.close();
        QFile config(plugin.tree.path("data/config/VePluginP3D4.ini"));
        QVERIFY(config.open(QIODevice::WriteOnly));
        // At error level the info lines after the banner are filtered out, and the listener's line
        // is one of them.
        config.write("[General]\nLogger.Level=error\n");
        config.close();
        QDir().mkpath(plugin.tree.path("bin/Modules/VePlugin"));
        QFile users(plugin.tree.path("bin/Modules/VePlugin/var_user.txt"));
        QVERIFY(users.open(QIODevice::WriteOnly));
        users.write("speed;int32\n");
        users.close();

        // The level is error once the banner is out, so the listener's line is not shown.
        QVERIFY(plugin.start(QStringLiteral("0"), QString::fromLatin1(Program), {QStringLiteral("--minimize"), QStringLiteral("-x")},
                             QStringLiteral("Closing file: Modules/VePlugin/var_user.txt")));
        Client client;
        // The ready line here is the file's closing line, which can come before the listener is
        // up, so connecting is retried for up to 5 s.
        QTRY_VERIFY_WITH_TIMEOUT(plugin.connect(client), 5000);
        QCOMPARE(client.hello(), 2);
        const QStringList lines = logLines(plugin.tree);
        QVERIFY(!lines.isEmpty());
        // The first line is a rule of 79 dashes tagged INFO, written before the error level takes
        // effect.
        QCOMPARE(message(lines.first()), QString(79, '-'));
        QVERIFY(lines.first().contains("[INFO ] "));
        // The stale text is gone, so starting replaces the old log rather than appending to it.
        QVERIFY(!lines.join('\n').contains("previous run"));
        QStringList messages;
        for (const QString &line : lines)
            messages << message(line);
        // The banner line of this build, with the leading space it is logged with.
        QVERIFY(messages.contains(" Lockheed Martin Prepar3D v4"));
        // The banner names the Qt version reported at run time by qVersion.
        QVERIFY(messages.contains(QStringLiteral(" Build with Qt v%1.").arg(qVersion())));
        // The path is relative to the bin working directory.
        QVERIFY(messages.contains("- Loading configurations: ../data/config/VePluginP3D4.ini"));
        // Level error from here on: info lines stop, the user-variable file lines still come.
        QVERIFY(!messages.contains("Velmora/Services, start."));
        // The file's echo lines still reach the log at error level.
        QVERIFY(messages.contains("  speed;int32"));
        // The prompt is looked for in the process output rather than in the log file.
        QVERIFY(plugin.process.output().contains("- Press CTRL+C to finish."));

        QFile written(plugin.tree.path("data/config/VePluginP3D4.ini"));
        QVERIFY(written.open(QIODevice::ReadOnly));
        // After start the ini on disk also holds a bind address for the variable server.
        QVERIFY(written.readAll().contains("VarServer.BindAddress=127.0.0.1"));
    }

    // Another socket holds the port. The program logs one bind failure at error level and keeps
    // running instead of exiting.
    void portTakenIsLoggedAndTheProgramRunsOn()
    {
        QTcpServer holder;
        // Port 0 lets the system choose a free port, which holder then keeps bound.
        QVERIFY(holder.listen(QHostAddress::LocalHost, 0));
        Plugin plugin;
        // Setting the port before start stops start from choosing a free one.
        plugin.port = holder.serverPort();
        // The listening line never comes, so the bind failure line serves as the ready line.
        QVERIFY(plugin.start(QStringLiteral("0"), QString::fromLatin1(Program), {}, QStringLiteral("bind failure")));
        // The short wait lets a program that exits after the failure show as not running.
        QTest::qWait(300);
        QVERIFY(plugin.process.isRunning());
        QVERIFY(logLines(plugin.tree).filter("[ERROR] # Velmora/Services/NetTcpServer, [server] bind failure").size() == 1);
    }

    // One row per build target, each with the banner text its log must contain.
    void everyBuildHasItsRow_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("banner");
        QTest::newRow("P3D4") << "VePluginP3D4" << " Lockheed Martin Prepar3D v4";
        QTest::newRow("P3D5") << "VePluginP3D5" << " Lockheed Martin Prepar3D v5";
        QTest::newRow("P3D6") << "VePluginP3D6" << " Lockheed Martin Prepar3D v6";
        QTest::newRow("FS2020") << "VePluginFS2020" << " Microsoft Flight Simulator 2020";
        QTest::newRow("FS2024") << "VePluginFS2024" << " Microsoft Flight Simulator 2024";
    }

    void everyBuildHasItsRow()
    {
        QFETCH(QString, program);
        QFETCH(QString, banner);
        Plugin plugin;
        // State 0 is enough, because only start-up logging is checked.
        QVERIFY(plugin.start(QStringLiteral("0"), program));
        // Each build logs under its own program name.
        const QString log = QStringLiteral("data/log/%1.log").arg(program);
        QStringList messages;
        for (const QString &line : logLines(plugin.tree, log))
            messages << message(line);
        QVERIFY(messages.contains(banner));
        QVERIFY(messages.contains(QStringLiteral("- Loading configurations: ../data/config/%1.ini").arg(program)));
        // The ini is created even though the test placed none.
        QVERIFY(QFile::exists(plugin.tree.path(QStringLiteral("data/config/%1.ini").arg(program))));
    }
};

QTEST_GUILESS_MAIN(TstPluginProgram)
#include "tst_pluginprogram.moc"
