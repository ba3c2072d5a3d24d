// The SimConnect plug-in program and the simulator stand-in as separate
// processes: the link's life from retrying to closing, values and events
// crossing it, and messages that lie about their size.
#include "SimRig.h"

#include <QDateTime>
#include <QRegularExpression>

#include <csignal>
#include <cstring>

using namespace SimRigTools;
using Client = VarProtocolClient;

namespace {

// The tag that prefixes the link manager's log lines. The tests below append ", begin.", ", open."
// and the other stages to it.
const QString Manager = QStringLiteral("Velmora/SimConnect/Manager");

// Gives the double's raw eight bytes in host order, as the server stores and returns them.
QByteArray doubleBytes(double v)
{
    QByteArray b(8, '\0');
    std::memcpy(b.data(), &v, 8);
    return b;
}

// Any size other than 8, such as an empty failed read, gives 0, so polling loops keep waiting
// instead of reading a short buffer.
double asDouble(const QByteArray &b)
{
    double v = 0;
    if (b.size() == 8)
        std::memcpy(&v, b.constData(), 8);
    return v;
}

QByteArray u32Bytes(quint32 v)
{
    QByteArray b(4, '\0');
    std::memcpy(b.data(), &v, 4);
    return b;
}

// Time stamps of the log lines holding the text.
QList<QDateTime> stamps(const QString &output, const QString &text)
{
    // The first 23 characters of a line are the stamp in the format given. A line without one
    // yields an invalid QDateTime.
    QList<QDateTime> result;
    for (const QString &line : output.split(QLatin1Char('\n')))
        if (line.contains(text))
            result << QDateTime::fromString(line.left(23), QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
    return result;
}

} // namespace

class TstSimLink : public QObject
{
    Q_OBJECT

private slots:
    void retriesUntilTheSimulatorStartsThenDefinesInOrder()
    {
        SimRig rig;
        QVERIFY(rig.startPlugin());
        QVERIFY(rig.plugin.waitForOutput(Manager + QStringLiteral(", begin.")));
        // At least three attempts shows the retrying continues rather than giving up.
        QVERIFY(waitFor([&] { return rig.count(Manager + QStringLiteral(", trying open.")) >= 3; }));

        Client client;
        QVERIFY(client.connectTo(rig.port));
        QCOMPARE(client.hello(), 2);
        // Before the link is up, a find gets the same refusal as in the not-ready program test.
        QCOMPARE(client.exchange(Client::findFrame({{7, "PLANE ALTITUDE;Feet;FLOAT64"}})), hex("05000000FD"));

        QVERIFY(rig.startSimulator());
        QVERIFY(rig.plugin.waitForOutput(Manager + QStringLiteral(", open.")));
        QVERIFY(rig.waitRunning(client));
        QVERIFY(rig.plugin.waitForOutput(QStringLiteral("Register FsScript Response, Client")));
        const QString output = rig.plugin.output();
        // The define stage must follow the open stage in the output.
        QVERIFY(output.indexOf(Manager + QStringLiteral(", define.")) > output.indexOf(Manager + QStringLiteral(", open.")));

        const QStringList calls = rig.simctl({QStringLiteral("calls")}).split(QLatin1Char('\n'));
        QStringList expected = {
            "Open(\"VelmoraPlugin\",0,0,0,0) -> 0x00000000",
            "MenuAddItem(\"Velmora Plugin for FS2020 - External, v1.0.0.0\",6,0) -> 0x00000000",
            "AddClientEventToNotificationGroup(0,6,0) -> 0x00000000",
            "SetNotificationGroupPriority(0,4000000000) -> 0x00000000",
            "SubscribeToSystemEvent(0,\"Sim\") -> 0x00000000",
            "SubscribeToSystemEvent(1,\"SimStart\") -> 0x00000000",
            "SubscribeToSystemEvent(2,\"SimStop\") -> 0x00000000",
            "SubscribeToSystemEvent(3,\"Pause\") -> 0x00000000",
            "SubscribeToSystemEvent(4,\"6Hz\") -> 0x00000000",
            "SubscribeToSystemEvent(5,\"Frame\") -> 0x00000000",
            "AddToDataDefinition(5,\"Initial Position\",\"\",12,0,4294967295) -> 0x00000000",
            "AddToDataDefinition(6,\"SIM ON GROUND\",\"Bool\",1,0,4294967295) -> 0x00000000",
            "AddToDataDefinition(7,\"PLANE LATITUDE\",\"Degrees\",4,0,4294967295) -> 0x00000000",
            "AddToDataDefinition(8,\"PLANE LONGITUDE\",\"Degrees\",4,0,4294967295) -> 0x00000000",
            "AddToDataDefinition(9,\"PLANE ALTITUDE\",\"Feet\",4,0,4294967295) -> 0x00000000",
            "AddToDataDefinition(10,\"PLANE HEADING DEGREES TRUE\",\"Degree\",4,0,4294967295) -> 0x00000000",
            "AddToDataDefinition(11,\"AIRSPEED TRUE\",\"Knots\",4,0,4294967295) -> 0x00000000",
            "AddToDataDefinition(12,\"PLANE PITCH DEGREES\",\"Degrees\",4,0,4294967295) -> 0x00000000",
            "AddToDataDefinition(13,\"PLANE BANK DEGREES\",\"Degrees\",4,0,4294967295) -> 0x00000000",
            "AddToDataDefinition(14,\"MAGVAR\",\"Degree\",4,0,4294967295) -> 0x00000000",
            "MapClientDataNameToID(\"velmora.fsscript.request\",2) -> 0x00000000",
            "AddToClientDataDefinition(2,4294967295,10,0,0) -> 0x00000000",
            "MapClientDataNameToID(\"velmora.fsscript.response\",3) -> 0x00000000",
            "AddToClientDataDefinition(3,4294967295,10,0,0) -> 0x00000000",
            "CreateClientData(3,10,0) -> 0x00000000",
            "RequestClientData(3,3,3,3,0,0,0,0) -> 0x00000000",
        };
        // On failure the full call list is printed, to show where the sequence went off.
        QVERIFY2(calls.size() >= expected.size(), qPrintable(calls.join(QLatin1Char('\n'))));
        // Only the opening calls are pinned. Anything after them may vary with timing.
        QCOMPARE(calls.mid(0, expected.size()), expected);

        // Served now: the constructor's registration of the same key.
        QCOMPARE(client.findOne(7, "PLANE ALTITUDE;Feet;FLOAT64"), (Client::FindResult{7, 5, 10, 8, 3}));
    }

    // Without VE_TEST_FAST the attempts keep the 5000 ms period.
    void retriesEveryFiveSeconds()
    {
        // Started without the fast setting, the gap between attempts keeps its normal period.
        SimRig rig;
        QVERIFY(rig.startPlugin(false));
        // The 13 s limit allows start-up plus one full period before the second attempt.
        QVERIFY(waitFor([&] { return rig.count(Manager + QStringLiteral(", trying open.")) >= 2; }, 13000));
        const QList<QDateTime> at = stamps(rig.plugin.output(), Manager + QStringLiteral(", trying open."));
        const qint64 gap = at[0].msecsTo(at[1]);
        // The two stamps must lie between 4900 and 5900 ms apart, leaving room around the 5000 ms
        // period.
        QVERIFY2(gap >= 4900 && gap <= 5900, qPrintable(QString::number(gap)));
    }

    void valuesAndEventsCrossTheLink()
    {
        SimRig rig;
        QVERIFY(rig.startSimulator());
        // The refusal is set before the plug-in starts, so the MAGVAR definition fails as it is
        // made.
        rig.simctl({"refuse", "MAGVAR"});
        QVERIFY(rig.startPlugin());
        Client client;
        QVERIFY(client.connectTo(rig.port));
        QVERIFY(rig.waitRunning(client));

        // A definition the simulator refuses stays undefined: zeros, whatever the simulator holds.
        QVERIFY(rig.plugin.waitForOutput(QStringLiteral("[ERROR] %1 up var 10, MAGVAR, Degree, 4").arg(Manager)));
        rig.simctl({"set", "MAGVAR", "3"});
        const Client::FindResult magvar = client.findOne(7, "MAGVAR;Degree;FLOAT64");
        QCOMPARE(magvar.id, quint16(10));
        QTest::qWait(400);
        // Even after the simulator holds 3 and 400 ms have passed, the read gives eight zero
        // bytes.
        QCOMPARE(client.read({{7, magvar.id, {}}}), QByteArray(8, '\0'));

        // A value set in the simulator is read after the next refresh.
        const Client::FindResult altitude = client.findOne(7, "PLANE ALTITUDE;Feet;FLOAT64");
        QCOMPARE(altitude.id, quint16(5));
        rig.simctl({"set", "PLANE ALTITUDE", "1234.5"});
        // The new value appears only after a refresh, so it is polled for rather than read once.
        QVERIFY(waitFor([&] { return asDouble(client.read({{7, altitude.id, {}}})) == 1234.5; }));
        Client second;
        QVERIFY(second.connectTo(rig.port));
        // A second client finds the same entry and reads the same value, because the table is per
        // program.
        QCOMPARE(second.findOne(7, "PLANE ALTITUDE;Feet;FLOAT64"), altitude);
        QCOMPARE(asDouble(second.read({{7, altitude.id, {}}})), 1234.5);

        // Spaces around the fields and a lower-case type are accepted. The result has size 64 and
        // an id past the fixed definitions.
        const Client::FindResult atc = client.findOne(7, " ATC ID ; ; stringv ; 64 ");
        QCOMPARE(atc, (Client::FindResult{7, atc.id, 11, 64, 3}));
        QVERIFY(atc.id > 10);
        rig.simctl({"set", "ATC ID", "VEL123"});
        QVERIFY(waitFor([&] { return client.read({{7, atc.id, {}}}).startsWith("VEL123\0"); }));
        // The read is always the full 64 bytes, with the text at its start.
        QCOMPARE(client.read({{7, atc.id, {}}}).size(), 64);

        // A client's write reaches the simulator at once.
        QVERIFY(client.write({{7, altitude.id, doubleBytes(2500.25)}}));
        QVERIFY(waitFor([&] { return rig.simctl({"get", "PLANE ALTITUDE"}) == QLatin1String("2500.25"); }));

        const Client::FindResult master = client.findOne(6, "AP_MASTER;x");
        QCOMPARE(master, (Client::FindResult{6, master.id, 6, 4, 2}));
        // Surrounding spaces, or a part after ';', still find the same event.
        QCOMPARE(client.findOne(6, "  AP_MASTER  ").id, master.id);
        const Client::FindResult throttle = client.findOne(6, "AXIS_THROTTLE1_SET");
        QVERIFY(client.write({{6, master.id, u32Bytes(1)}, {6, throttle.id, u32Bytes(quint32(-16383))}}));
        // The loop waits until something is recorded. The listing with --clear then returns and
        // empties the record, so the following events listing must be empty.
        QVERIFY(waitFor([&] { return !rig.simctl({"events"}).isEmpty(); }));
        QCOMPARE(rig.simctl({"events", "--clear"}),
                 QStringLiteral("AP_MASTER 1 1\nAXIS_THROTTLE1_SET -16383 4294950913"));
        QCOMPARE(rig.simctl({"events"}), QString());

        // An event has no value; names that do not parse are not found.
        bool ok = false;
        // An event has no stored value: the read succeeds and returns nothing.
        QCOMPARE(client.read({{6, master.id, {}}}, &ok), QByteArray());
        QVERIFY(ok);
        // Names with no type, with a size of 0 or one that is not a number, with an unknown type,
        // or with an empty name all give an all-zero result.
        for (const char *bad : {"PLANE ALTITUDE;Feet", "ATC ID;;STRINGV;0", "ATC ID;;STRINGV;x", "X;;NOPE", ";Feet;FLOAT64"})
            QCOMPARE(client.findOne(7, bad), (Client::FindResult{7, 0, 0, 0, 0}));
        // For events, an empty name, a bare ';' or a name starting with ';' are not found.
        for (const char *bad : {";", "", " ;AP_MASTER"})
            QCOMPARE(client.findOne(6, bad), (Client::FindResult{6, 0, 0, 0, 0}));
    }

    void pauseStopsServingAndTheMenuBoxBlocksNothing()
    {
        SimRig rig;
        QVERIFY(rig.startSimulator(QStringLiteral("FlightSimulator.exe"), {QStringLiteral("--paused")}));
        QVERIFY(rig.startPlugin());
        QVERIFY(rig.plugin.waitForOutput(QStringLiteral("Register FsScript Response, Client")));
        Client client;
        QVERIFY(client.connectTo(rig.port));
        // Started paused: defined, but not serving until the simulation runs.
        QTest::qWait(300);
        QCOMPARE(client.exchange(Client::keepAliveFrame()), hex("05000000FD"));
        rig.simctl({"pause", "0"});
        QVERIFY(rig.waitRunning(client));

        rig.simctl({"pause", "1"});
        // Pausing again brings back the refusal, so it is polled for.
        QVERIFY(waitFor([&] { return client.exchange(Client::keepAliveFrame()) == hex("05000000FD"); }));
        // Hello stays answered while paused.
        QCOMPARE(client.hello(), 2);
        rig.simctl({"pause", "0"});
        QVERIFY(rig.waitRunning(client));

        // Choosing the menu item makes the plug-in log its message-box line instead of waiting on
        // a box. The keep-alive right after shows serving went on.
        rig.simctl({"menu"});
        QVERIFY(rig.plugin.waitForOutput(
            QStringLiteral("[MessageBox] Velmora Plugin: This module is running externally.")));
        QCOMPARE(client.keepAlive(), 4);
    }

    void simulatorQuitEndsThePlugin()
    {
        SimRig rig;
        QVERIFY(rig.startSimulator());
        QVERIFY(rig.startPlugin());
        Client client;
        QVERIFY(client.connectTo(rig.port));
        QVERIFY(rig.waitRunning(client));
        rig.simctl({"quit"});
        QVERIFY(rig.plugin.waitForExit(10000));
        QCOMPARE(rig.plugin.exitCode(), 0);
        const QString out = rig.plugin.output();
        QVERIFY(out.indexOf(Manager + ", close.") < out.indexOf(Manager + ", quit."));
        // The pattern requires the three closing messages on consecutive lines, the last two
        // tagged INFO.
        QVERIFY(out.contains(QRegularExpression(
            "\\- Unloading and flush logger\\.\\n[^\\n]*\\[INFO \\] \\.\\n[^\\n]*\\[INFO \\] #EOF#")));
        QVERIFY(rig.simulator.waitForExit(5000));
    }

    void simulatorKilledEndsThePlugin()
    {
        SimRig rig;
        QVERIFY(rig.startSimulator(QStringLiteral("FlightSimulator2024.exe")));
        QVERIFY(rig.startPlugin());
        Client client;
        QVERIFY(client.connectTo(rig.port));
        QVERIFY(rig.waitRunning(client));
        rig.simulator.kill();
        QVERIFY(rig.plugin.waitForExit(10000));
        const QString out = rig.plugin.output();
        QVERIFY(out.contains(Manager + ", close."));
        QVERIFY(out.contains(Manager + ", quit."));
        QVERIFY(out.contains("#EOF#"));
    }

    void pluginStoppedWhileRetrying()
    {
        SimRig rig;
        // Without the fast setting, an open attempt can wait up to 5 s. SIGINT sent during that
        // wait must still end the program within 3 s.
        QVERIFY(rig.startPlugin(false));
        QVERIFY(rig.plugin.waitForOutput(Manager + QStringLiteral(", begin.")));
        ::kill(pid_t(rig.plugin.pid()), SIGINT);
        // The open wait does not hold the stop back for its whole 5 s.
        QVERIFY(rig.plugin.waitForExit(3000));
        QVERIFY(rig.plugin.output().contains(Manager + ", quit."));
        QVERIFY(rig.plugin.output().contains("#EOF#"));
    }

    // Messages shorter than their kind, or claiming more than they hold, are
    // dropped with one line; the client library puts each message against an
    // unreadable page, so a read past its end would end the plug-in.
    void malformedMessagesAreReadInsideTheirSize()
    {
        SimRig rig;
        QVERIFY(rig.startSimulator());
        QVERIFY(rig.startPlugin());
        Client client;
        QVERIFY(client.connectTo(rig.port));
        QVERIFY(rig.waitRunning(client));
        const Client::FindResult altitude = client.findOne(7, "PLANE ALTITUDE;Feet;FLOAT64");
        rig.simctl({"set", "PLANE ALTITUDE", "77"});
        // A baseline value must arrive before anything is injected, so the later change proves the
        // link survived.
        QVERIFY(waitFor([&] { return asDouble(client.read({{7, altitude.id, {}}})) == 77; }));

        const char *const messages[] = {
            "08000000 01000000",                                            // below a header
            "0c000000 01000000 02000000",                                   // open, header only
            "ffffffff 01000000 02000000 41",                                 // claims 4 GiB
            "14000000 01000000 04000000 ffffffff 03000000",                  // event without its data
            "1c000000 01000000 07000000 ffffffff 05000000 00000000 0000f041",  // frame without the sim rate
            // object data for PLANE ALTITUDE (define 9) with 2 of its 8 bytes
            "2a000000 01000000 09000000 00000000 00000000 09000000 00000000 01000000 01000000 01000000 0000",
            // object data header cut short
            "20000000 01000000 09000000 00000000 00000000 09000000 00000000 01000000",
            // script answer with 4 of its 10 bytes
            "2a000000 01000000 10000000 03000000 00000000 03000000 00000000 01000000 01000000 01000000 1700",
        };
        for (const char *message : messages) {
            int code = -1;
            rig.simctl({"inject", QString::fromLatin1(message).remove(' ')}, &code);
            QCOMPARE(code, 0);
        }
        // An open message whose name fills its field with no end.
        QByteArray open = hex("34010000 01000000 02000000");
        // The name field is 256 'N' bytes with no terminating zero, followed by 40 zero bytes.
        open += QByteArray(256, 'N') + QByteArray(40, '\0');
        rig.simctl({"inject", QString::fromLatin1(open.toHex())});

        // At least one drop line must appear.
        QVERIFY(rig.plugin.waitForOutput(QStringLiteral("malformed SimConnect message dropped")));
        rig.simctl({"set", "PLANE ALTITUDE", "78"});
        // A fresh value still arrives after all the drops, and the plug-in is still running.
        QVERIFY(waitFor([&] { return asDouble(client.read({{7, altitude.id, {}}})) == 78; }));
        QVERIFY(rig.plugin.isRunning());
        // One line per 10 s at most, however long the injections took.
        const QList<QDateTime> lines = stamps(rig.plugin.output(), QStringLiteral("malformed SimConnect message dropped"));
        QVERIFY(!lines.isEmpty());
        // Consecutive drop lines must be at least 10000 ms apart, so a burst of bad messages
        // yields at most one line per 10 s.
        for (qsizetype i = 1; i < lines.size(); ++i)
            QVERIFY2(lines[i - 1].msecsTo(lines[i]) >= 10000, qPrintable(rig.plugin.output()));
    }
};

QTEST_GUILESS_MAIN(TstSimLink)
#include "tst_simlink.moc"
