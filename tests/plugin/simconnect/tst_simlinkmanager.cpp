// The link manager in this process against the stand-in process: registries,
// values, events and the script channel, and the process watch.
#include "LogCollector.h"
#include "SimRig.h"

#include "emulators/simulator/SimControlClient.h"
#include "platform/ProcessWatch.h"
#include "plugin/simconnect/FsSimConnectManager.h"
#include "plugin/simconnect/PluginBuild.h"

#include <QDir>

using namespace SimRigTools;
using namespace SimConnect;
using FsSimConnect::Manager;

// The slots run in declaration order against one simulator process and one manager, so later slots
// depend on earlier ones: id 5 registered in registrationsAreKeyedAndTyped is read again in
// frameAndPauseNotifications, the value 5 for row 29 comes from scriptChannelWithTheModule, and
// the quit must stay last.
class TstSimLinkManager : public QObject
{
    Q_OBJECT

    TestTree m_tree;
    ChildProcess m_simulator;
    // Collects the manager's log lines; tests record size() before an action and search only
    // since(first), so lines from earlier slots cannot satisfy a check.
    LogCollector m_log;
    Manager *m_manager = nullptr;

    // Opens a fresh control connection for each call and returns the text reply; if connecting or
    // the command fails it only warns and returns what out holds, so the caller's comparison fails
    // instead of the test stopping here.
    QString ctl(const QStringList &words)
    {
        SimControlClient client;
        QString out;
        if (!client.connectToStandin() || !client.command(words, &out))
            qWarning("simctl %s: %s", qPrintable(words.join(' ')), qPrintable(client.error()));
        return out;
    }
    // Counts the non-empty lines of the module's command log, that is, the script commands it
    // received since the log was last cleared.
    int moduleLines() { return int(ctl({"module", "log"}).split('\n', Qt::SkipEmptyParts).size()); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_tree.isValid());
        qputenv("VE_TEST_FAST", "1");
        QVERIFY(m_simulator.start(m_tree.program(QStringLiteral("FlightSimulator.exe"))));
        // Waiting for this output keeps the link from starting before the simulator accepts
        // connections.
        QVERIFY(m_simulator.waitForOutput(QStringLiteral("listening on")));
        PluginBuild::setCurrent(*PluginBuild::byTarget("VePluginFS2020"));
        QDir::setCurrent(m_tree.binDir());
        m_manager = Manager::instance();
        m_manager->startLink();
        // startLink returns before the link runs, so the state is polled until it reaches Running.
        QVERIFY(waitFor([&] { return m_manager->linkState() == ISimulatorLink::Running; }));
        QCOMPARE(m_manager->applicationName(), QStringLiteral("FlightSimulator"));
        QCOMPARE(m_manager->simConnectVersion(), QStringLiteral("11.0.62651.3"));
    }

    void registrationsAreKeyedAndTyped()
    {
        int cache = 0;
        // The test expects this first registration to get id 5; later slots read the altitude by
        // that fixed id.
        const FsSimConnect::SimVarRecord *altitude = m_manager->addVar(&cache, "PLANE ALTITUDE", "Feet", DATATYPE_FLOAT64, 0);
        QVERIFY(altitude);
        QCOMPARE(altitude->id, quint16(5));
        // A second registration with the same cache, name, unit and type returns nullptr, and
        // cache still holds the existing id.
        QCOMPARE(m_manager->addVar(&cache, "PLANE ALTITUDE", "Feet", DATATYPE_FLOAT64, 0), nullptr);
        QCOMPARE(cache, 5);
        int other = 0;
        // The same name with the unit "feet" in lower case gets a different id, so units are
        // matched with case.
        QVERIFY(m_manager->addVar(&other, "PLANE ALTITUDE", "feet", DATATYPE_FLOAT64, 0)->id != 5);

        ctl({"set", "PLANE ALTITUDE", "1000"});
        // The value arrives asynchronously, so it is polled; getInt32 and getFloat on this FLOAT64
        // record then give 0, as does getDouble on an unknown id.
        QVERIFY(waitFor([&] { return m_manager->getDouble(5) == 1000.0; }));
        QCOMPARE(m_manager->getInt32(5), 0);
        QCOMPARE(m_manager->getFloat(5), 0.0f);
        QCOMPARE(m_manager->getDouble(9999), 0.0);

        int atc = 0;
        // An empty unit with a string type is still defined, but its size is 0, so there is no
        // value pointer and getString returns a null QString.
        const FsSimConnect::SimVarRecord *empty = m_manager->addVar(&atc, "ATC ID", "", DATATYPE_STRINGV, 0);
        QVERIFY(empty && empty->defined);
        QCOMPARE(empty->size, quint16(0));
        QCOMPARE(m_manager->getValuePointer(atc), nullptr);
        QCOMPARE(m_manager->getString(atc), QString());

        // Registered while running: defined at once.
        int lights = 0;
        const int first = m_log.size();
        const FsSimConnect::SimVarRecord *landing = m_manager->addVar(&lights, "LIGHT LANDING", "Bool", DATATYPE_INT32, 0);
        QVERIFY(landing && landing->defined);
        // The expected line carries the id that addVar wrote into lights, followed by 1.
        QVERIFY(m_log.since(first).join('\n').contains(
            QStringLiteral("[DEBUG] Velmora/SimConnect/Manager set var %1, LIGHT LANDING, Bool, 1").arg(lights)));
    }

    void eventsEncodersAndToggles()
    {
        // Clears events left by earlier slots, so the reply compared after the encoder calls holds
        // only this slot's events.
        ctl({"events", "--clear"});
        int dec = 0, inc = 0, toggle = 0, lights = 0;
        QVERIFY(m_manager->addEvent(&dec, "HEADING_BUG_DEC"));
        QVERIFY(m_manager->addEvent(&inc, "HEADING_BUG_INC"));
        QVERIFY(m_manager->addEvent(&toggle, "LANDING_LIGHTS_TOGGLE"));
        m_manager->addVar(&lights, "LIGHT LANDING", "Bool", DATATYPE_INT32, 0);

        // With -3 the simulator receives HEADING_BUG_DEC three times, each logged with 2 and 3;
        // the following call with 0 adds no event, so exactly three lines come back.
        m_manager->setEventEncoder(dec, -2, inc, 1, -3);
        m_manager->setEventEncoder(dec, -2, inc, 1, 0);
        QCOMPARE(ctl({"events", "--clear"}), QStringLiteral("HEADING_BUG_DEC 2 2\nHEADING_BUG_DEC 2 2\nHEADING_BUG_DEC 2 2"));
        QCOMPARE(m_log.count(QStringLiteral("setEventEncoder 'HEADING_BUG_DEC', 2, 3")), 3);

        // The read-back decides whether the toggle is sent.
        ctl({"set", "LIGHT LANDING", "0"});
        // The light reads 0 and the target is 1, so the toggle event is sent.
        m_manager->setVarByToggle(lights, toggle, 1);
        QVERIFY(waitFor([&] { return ctl({"events"}) == QLatin1String("LANDING_LIGHTS_TOGGLE 0 0"); }));
        ctl({"set", "LIGHT LANDING", "1"});
        ctl({"events", "--clear"});
        // Counted before the call, so the wait below sees the single read-back request that this
        // call adds.
        const int requests = ctl({"calls"}).count("RequestDataOnSimObjectType(1,");
        m_manager->setVarByToggle(lights, toggle, 1);
        QVERIFY(waitFor([&] { return ctl({"calls"}).count("RequestDataOnSimObjectType(1,") == requests + 1; }));
        // Gives a late toggle time to arrive; none does, because the read-back already shows 1.
        QTest::qWait(200);
        QCOMPARE(ctl({"events"}), QString());
    }

    // Each variable has at most one value request on its way; a "Sim" event
    // forgets them, so the next "6Hz" round asks for every value again.
    void simEventClearsTheRefreshMarks()
    {
        // Counts the forced value requests in the simulator's call log.
        const auto forced = [&] { return int(ctl({"calls"}).count("RequestDataOnSimObjectType(forced)")); };
        int defined = 0;
        // Walks ids from 1 until varAt returns null and counts the defined records; each of them
        // should get exactly one forced request.
        for (quint16 id = 1; const FsSimConnect::SimVarRecord *var = m_manager->varAt(id); ++id)
            defined += var->defined ? 1 : 0;
        // Cleared before the failures start, so that none of them is wiped
        // from the log by a round that comes in between.
        ctl({"calls", "--clear"});
        // With every request failing, each defined variable keeps its one outstanding request.
        ctl({"fail", "RequestDataOnSimObjectType", "0x80070057"});
        QVERIFY(waitFor([&] { return forced() == defined; }));
        QTest::qWait(500);     // three rounds: nothing is asked for twice
        QCOMPARE(forced(), defined);
        // After Sim, the next round asks again for every defined variable, so the count doubles.
        ctl({"sim", "1"});
        QVERIFY(waitFor([&] { return forced() == 2 * defined; }));
        // Restores the requests and sends Sim again, so the marks left by the failures are
        // forgotten before later slots run.
        ctl({"fail", "RequestDataOnSimObjectType", "off"});
        ctl({"sim", "1"});
    }

    void frameAndPauseNotifications()
    {
        ctl({"frame", "45", "2"});
        // Frame rate and simulation rate arrive as separate notifications, so both are polled
        // together.
        QVERIFY(waitFor([&] { return m_manager->frameRate() == 45.0f && m_manager->simulationRate() == 2.0f; }));
        ctl({"pause", "1"});
        QVERIFY(waitFor([&] { return m_manager->linkState() == ISimulatorLink::Paused; }));
        QCOMPARE(m_manager->paused(), quint8(1));
        // "Sim" stopped clears the paused flag and leaves the link state.
        ctl({"sim", "0"});
        QVERIFY(waitFor([&] { return m_manager->paused() == 0; }));
        QCOMPARE(m_manager->linkState(), int(ISimulatorLink::Paused));
        QCOMPARE(m_manager->getDouble(5), 0.0);    // not running: neutral values
        ctl({"sim", "1"});
        ctl({"pause", "0"});
        QVERIFY(waitFor([&] { return m_manager->linkState() == ISimulatorLink::Running; }));
        // Once running again, the 1000 set earlier reads back instead of the neutral 0.
        QVERIFY(m_manager->getDouble(5) != 0.0);
    }

    void scriptChannelWithTheModule()
    {
        ctl({"module", "log", "--clear"});
        const int first = m_log.size();
        // Row 135 is sent as its named command with the value 1, and the module logs exactly that
        // line.
        m_manager->fsscript_set(135, 1);
        QCOMPARE(ctl({"module", "log"}), QStringLiteral("135 pelcor.audio.isolate_pilot.push 1"));
        QVERIFY(m_log.since(first).join('\n').contains("[DEBUG] fsscript_set (0) 'pelcor.audio.isolate_pilot.push', 1"));
        m_manager->fsscript_set(1, 1);      // a status row: nothing sent
        m_manager->fsscript_set(0, 1);
        m_manager->fsscript_set(269, 1);
        // Rows 1, 0 and 269 sent nothing, so the module still holds only the line for row 135.
        QCOMPARE(moduleLines(), 1);

        // Answers held back: a second read while one is pending sends nothing.
        ctl({"module", "auto", "0"});
        ctl({"module", "status", "pelcor.ap.vnv.status", "1"});
        // The first read sends a request and returns 0; the second finds it pending and sends
        // nothing, so the module log grows by only one line.
        QCOMPARE(m_manager->fsscript_get(23, 0), 0);
        QCOMPARE(m_manager->fsscript_get(23, 0), 0);
        QCOMPARE(moduleLines(), 2);
        // Answers for commands outside the table or for an action row change nothing.
        for (const char *raw : {"00000000000007000000", "0d010000000007000000", "2c010000000007000000",
                                "87000000000007000000"})
            ctl({"module", "raw", raw});
        QTest::qWait(100);
        QCOMPARE(m_manager->fsscript_get(23, 0), 0);
        QCOMPARE(moduleLines(), 2);
        ctl({"module", "answer", "pelcor.ap.vnv.status"});
        // Once the held answer is released, row 23 reads 1.
        QVERIFY(waitFor([&] { return m_manager->fsscript_get(23, 0) == 1; }));

        ctl({"module", "auto", "1"});
        ctl({"module", "status", "29", "5"});
        // This read only sends the request; the answer is polled for below.
        m_manager->fsscript_get(29, 0);
        QVERIFY(waitFor([&] { return m_manager->fsscript_get(29, 0) == 5; }));
    }

    void scriptChannelWithoutTheModule()
    {
        ctl({"module", "off"});
        const int first = m_log.size();
        m_manager->fsscript_set(135, 1);
        // Without the module the set fails at the library call, and that is logged as an error.
        QVERIFY(m_log.since(first).join('\n').contains("[ERROR] FsSimConnectLib::SetClientData(...)"));
        // The last answer once, then the row stays pending.
        QVERIFY(waitFor([&] { return m_manager->fsscript_get(29, 0) == 5; }));
        QCOMPARE(m_manager->fsscript_get(29, 0), 0);
        QCOMPARE(m_manager->fsscript_get(29, 0), 0);
        ctl({"module", "on"});
    }

    void processWatchUsesTheFullName()
    {
        ChildProcess other;
        QTemporaryDir elsewhere;
        // Gives the second simulator its own temporary directory, apart from the first
        // simulator's.
        other.setEnv(QStringLiteral("TMPDIR"), elsewhere.path());
        QVERIFY(other.start(m_tree.program(QStringLiteral("FlightSimulator2024.exe"))));
        QVERIFY(other.waitForOutput(QStringLiteral("listening on")));
        // executableName returns the full file name, unlike the kernel's comm entry checked below.
        QCOMPARE(ProcessWatch::executableName(other.pid()), QStringLiteral("FlightSimulator2024.exe"));
        QFile comm(QStringLiteral("/proc/%1/comm").arg(other.pid()));
        QVERIFY(comm.open(QIODevice::ReadOnly));
        QVERIFY(comm.readAll().trimmed() != "FlightSimulator2024.exe");   // cut to 15 characters
        // Names match without regard to case, and one running name from the list is enough.
        QVERIFY(ProcessWatch::isRunning({QStringLiteral("Prepar3D.exe"), QStringLiteral("flightsimulator2024.EXE")}));
        other.kill();
        QVERIFY(other.waitForExit());
        // After the process exits, the name no longer matches.
        QVERIFY(!ProcessWatch::isRunning({QStringLiteral("FlightSimulator2024.exe")}));
    }

    void simulatorQuitClosesTheLink()
    {
        ctl({"quit"});
        // The quit command ends the manager's thread; the wait allows up to 10 seconds.
        QVERIFY(m_manager->wait(10000));
        QCOMPARE(m_manager->linkState(), int(ISimulatorLink::Closing));
        // Close and quit must each be logged exactly once.
        QCOMPARE(m_log.count(QStringLiteral("Velmora/SimConnect/Manager, close.")), 1);
        QCOMPARE(m_log.count(QStringLiteral("Velmora/SimConnect/Manager, quit.")), 1);
    }
};

QTEST_GUILESS_MAIN(TstSimLinkManager)
#include "tst_simlinkmanager.moc"
