// The catalogue's bindings and the instructor records as a client sees them:
// the plug-in in the host stand-in (a separate process, flight loops run on
// request), reached over the variable protocol.
#include "XpHostRig.h"
#include "catalog/VarCatalog.h"
#include "plugin/xplane/XpBindingGroup.h"
#include "plugin/xplane/XpInstructorRecords.h"
#include "plugin/xplane/XpVarBaseMapper.h"
#include "support/VarProtocolCases.h"

#include <QtEndian>

#include <cstring>

namespace {

using Client = VarProtocolClient;

// Encodes a value as sizeof(T) little-endian bytes, the form in which every catalogue value
// travels. For example, bytesOf<qint16>(-2) gives the two bytes FE FF.
template <typename T>
QByteArray bytesOf(T value)
{
    QByteArray bytes(sizeof value, '\0');
    qToLittleEndian<T>(value, bytes.data());
    return bytes;
}

template <typename T>
T at(const QByteArray &bytes, int offset = 0)
{
    // If the buffer is too short for a T at this offset, this returns T(-1) instead of reading
    // past the end, so a short reply fails the comparison rather than reading stray memory. A
    // float then reads -1 and a quint32 reads 0xffffffff.
    return bytes.size() >= offset + int(sizeof(T)) ? qFromLittleEndian<T>(bytes.constData() + offset) : T(-1);
}

template <typename T>
void put(QByteArray &bytes, int offset, T value)
{
    // There is no bounds check, so callers size the buffer to the whole record before they put
    // fields into it.
    qToLittleEndian<T>(value, bytes.data() + offset);
}

// The host and one client of the plug-in's catalogue variables.
struct Cockpit
{
    // The rig owns the host process: it starts it, runs flight loops on request and answers
    // questions about X-Plane's state. The client is the protocol connection through which every
    // read and write in these tests goes.
    XpHostRig rig;
    Client client;

    bool start()
    {
        // Because of the &&, the client connects only if the host started. A failure of either
        // step fails start().
        return rig.start() && rig.connect(client);
    }
    quint16 id(const char *name)
    {
        // A name that is not found gives id 0. A warning is logged and 0 is still returned, so the
        // later read or write fails inside the test that asked.
        const Client::FindResult found = client.findOne(3, name);
        if (!found.id)
            qWarning("no catalogue variable %s", name);
        return found.id;
    }
    // Each call looks the name up again and sends one item with that id. A read item carries an
    // empty value.
    QByteArray read(const char *name) { return client.read({{3, id(name), {}}}); }
    bool write(const char *name, const QByteArray &value) { return client.write({{3, id(name), value}}); }
    // X-Plane's value reaches a reading two flight loops after its first read.
    QByteArray settled(const char *name)
    {
        // The first read only asks for the value. Each run(1) gives X-Plane one flight loop, and
        // the third read is the first to carry X-Plane's value, as the aileron shows in
        // axesAndLevers (0, 0, then 0.25). The first two results are thrown away.
        read(name);
        rig.run(1);
        read(name);
        rig.run(1);
        return read(name);
    }
    // The lines go unchanged to the rig's control channel, where each one adds or sets a dataref
    // or command before the bindings use it.
    bool world(const QStringList &lines) { return rig.control.commands(lines); }
    QString value(const QString &dataRef) { return rig.value(dataRef); }
    long onces(const QString &command) { return rig.onces(command); }
    QStringList calls()
    {
        QStringList out;
        // The rig's call log with its first space-separated field removed on every line, so
        // entries compare as "XPLMCommandBegin name" whatever their sequence number.
        rig.control.command(QStringLiteral("calls"), &out);
        for (QString &line : out)
            line = line.section(QLatin1Char(' '), 1);
        return out;
    }
};

} // namespace

class TstXpBindings : public QObject
{
    Q_OBJECT

private slots:
    void axesAndLevers();
    void radiosAndAudio();
    void bezelKeys();
    void sceneryQuits();
    void powerActionsNeedTheirConnection();
    void weatherRoundTrip();
    void positionAndFuel();
    void badRecords();
    void catalogueSweep();
};

// Reads and writes control axes through the protocol and checks clamping, the joystick override,
// mapping onto the propeller range and unit conversion.
void TstXpBindings::axesAndLevers()
{
    Cockpit c;
    QVERIFY(c.start());
    QVERIFY(c.world({"dataref add sim/cockpit2/controls/yoke_roll_ratio float",
                     "dataref set sim/cockpit2/controls/yoke_roll_ratio 0.25",
                     "dataref add sim/cockpit2/controls/yoke_pitch_ratio float",
                     "dataref add sim/operation/override/override_joystick int",
                     "dataref add sim/aircraft/controls/acf_RSC_redline_prp float",
                     "dataref set sim/aircraft/controls/acf_RSC_redline_prp 270",
                     "dataref add sim/aircraft/controls/acf_RSC_mingov_prp float",
                     "dataref set sim/aircraft/controls/acf_RSC_mingov_prp 120",
                     "dataref add sim/flightmodel/engine/ENGN_prop float_array len=8",
                     "dataref add sim/cockpit2/engine/indicators/torque_n_mtr float_array len=8",
                     "dataref set sim/cockpit2/engine/indicators/torque_n_mtr[0] 100"}));
    // The first two reads of the aileron give 0, even with a flight loop between them.
    QCOMPARE(at<float>(c.read("uni.control.aileron.axis")), 0.0f);
    QVERIFY(c.rig.run(1));
    QCOMPARE(at<float>(c.read("uni.control.aileron.axis")), 0.0f);
    QVERIFY(c.rig.run(1));
    // Only the third read, after two flight loops, carries the 0.25 set in X-Plane.
    QCOMPARE(at<float>(c.read("uni.control.aileron.axis")), 0.25f);
    // Elevator 1.7 arrives as 1.0 and takes the joystick override once.
    for (int i = 0; i < 3; ++i) {
        // The same write is repeated across three flight loops. Both the ratio (clamped to 1) and
        // the override are checked after the loop.
        QVERIFY(c.write("uni.control.elevator.axis", bytesOf(1.7f)));
        QVERIFY(c.rig.run(1));
    }
    QCOMPARE(c.value(QStringLiteral("sim/cockpit2/controls/yoke_pitch_ratio")), QStringLiteral("1"));
    QCOMPARE(c.value(QStringLiteral("sim/operation/override/override_joystick")), QStringLiteral("1"));
    // Three writes take the override once: the override dataref's write count must be 1, not 3.
    QCOMPARE(c.rig.count(QStringLiteral("dataref"), QStringLiteral("sim/operation/override/override_joystick"),
                         QStringLiteral("writes")), 1L);
    // Propeller 0.5 between governor minimum 120 and redline 270: element 195.
    c.settled("uni.engine2.propeller.axis");
    // The axis is read to settlement first, so the write lands on a binding that has already
    // fetched X-Plane's data.
    QVERIFY(c.write("uni.engine2.propeller.axis", bytesOf(0.5f)));
    QVERIFY(c.rig.run(1));
    // The engine2 binding writes element 1 of the array: 120 + 0.5 × (270 − 120) = 195.
    QCOMPARE(c.value(QStringLiteral("sim/flightmodel/engine/ENGN_prop[1]")), QStringLiteral("195"));
    // Reading back maps 195 through the same governor range and gives 0.5 again.
    QCOMPARE(at<float>(c.settled("uni.engine2.propeller.axis")), 0.5f);
    // Torque 100 N m in foot-pounds.
    QCOMPARE(at<float>(c.settled("uni.engine1.prop_torque.ftlb")), 73.756f);
    // Each binding test ends by requiring the rig's offThread answer to be "0".
    QCOMPARE(c.rig.offThread(), QStringLiteral("0"));
}

void TstXpBindings::radiosAndAudio()
{
    Cockpit c;
    QVERIFY(c.start());
    QVERIFY(c.world({"dataref add sim/cockpit/radios/com1_freq_hz int",
                     "dataref set sim/cockpit/radios/com1_freq_hz 12345",
                     "dataref add sim/cockpit2/radios/actuators/audio_selection_com1 int"}));
    // 12345 in the dataref reads as 123450, ten times the value.
    QCOMPARE(at<quint32>(c.settled("uni.navigation.com1.frequency.active.value")), 123450u);
    // Two pushes before the selection is read again flip it once.
    c.settled("uni.navigation.com1.audio.status");
    // Both pushes come before the status is read again, so the selection flips from 0 to 1 once
    // and is written only once.
    QVERIFY(c.write("uni.navigation.com1.audio.push", QByteArray(1, 1)));
    QVERIFY(c.write("uni.navigation.com1.audio.push", QByteArray(1, 1)));
    QVERIFY(c.rig.run(1));
    QCOMPARE(c.value(QStringLiteral("sim/cockpit2/radios/actuators/audio_selection_com1")), QStringLiteral("1"));
    QCOMPARE(c.rig.count(QStringLiteral("dataref"), QStringLiteral("sim/cockpit2/radios/actuators/audio_selection_com1"),
                         QStringLiteral("writes")), 1L);
    QCOMPARE(c.settled("uni.navigation.com1.audio.status"), QByteArray(1, 1));
    QCOMPARE(c.rig.offThread(), QStringLiteral("0"));
}

void TstXpBindings::bezelKeys()
{
    Cockpit c;
    QVERIFY(c.start());
    QVERIFY(c.world({"command add sim/GPS/pelcorn2_fms_outer_down", "command add sim/GPS/pelcorn2_fms_outer_up",
                     "command add sim/GPS/g430n1_msg"}));
    // An encoder value of −2 means two steps down: the down command runs once for each step and
    // the up command not at all.
    QVERIFY(c.write("pelcor.pfd2.fms.knob.large.encoder", bytesOf<qint16>(-2)));
    // A Dravel key pressed and released between two flight loops: begin and end in one.
    QVERIFY(c.write("dravel.u1.msg.event", QByteArray(1, 1)));
    QVERIFY(c.write("dravel.u1.msg.event", QByteArray(1, 3)));
    // The call log is cleared only after the writes, so it holds just what the next flight loop
    // calls.
    QVERIFY(c.rig.control.command(QStringLiteral("calls --clear")));
    QVERIFY(c.rig.run(1));
    QCOMPARE(c.onces(QStringLiteral("sim/GPS/pelcorn2_fms_outer_down")), 2L);
    QCOMPARE(c.onces(QStringLiteral("sim/GPS/pelcorn2_fms_outer_up")), 0L);
    // The press (1) and release (3) both arrived before one loop, yet that loop still issues a
    // begin followed by an end, in this order.
    QCOMPARE(c.calls().filter(QRegularExpression(QStringLiteral("Command(Begin|End) sim/GPS/g430n1_msg"))),
             (QStringList{"XPLMCommandBegin sim/GPS/g430n1_msg", "XPLMCommandEnd sim/GPS/g430n1_msg"}));
    QCOMPARE(c.rig.offThread(), QStringLiteral("0"));
}

void TstXpBindings::sceneryQuits()
{
    Cockpit c;
    QVERIFY(c.start());
    QVERIFY(c.world({"command add sim/operation/quit"}));
    // The write alone does nothing. The quit command runs in the next flight loop, exactly once,
    // and two further loops do not repeat it.
    QVERIFY(c.write("uni.system.general.action.scenery.value", QByteArray(1, 1)));
    QCOMPARE(c.onces(QStringLiteral("sim/operation/quit")), 0L);
    QVERIFY(c.rig.run(1));
    QCOMPARE(c.onces(QStringLiteral("sim/operation/quit")), 1L);
    QVERIFY(c.rig.run(2));
    QCOMPARE(c.onces(QStringLiteral("sim/operation/quit")), 1L);
    // Every client reads what was asked.
    Client other;
    QVERIFY(c.rig.connect(other));
    // A second client, which never wrote, reads the two action ids and gets the bytes 01 and 00.
    QCOMPARE(other.read({{3, 804, {}}, {3, 801, {}}}), QByteArray("\x01\x00", 2));
    QCOMPARE(c.rig.offThread(), QStringLiteral("0"));
}

// A restart or shutdown comes 3000 ms after the write, on the writing
// connection's thread: only while that connection stays open. It is recorded,
// never done.
void TstXpBindings::powerActionsNeedTheirConnection()
{
    Cockpit c;
    QVERIFY(c.start());
    // Counts the log messages that record a request of the given kind. The requests are logged and
    // never carried out.
    const auto requested = [&](const char *kind) {
        return c.rig.logMessages().filter(QStringLiteral("OsTools::exitWindows, %1 requested").arg(kind)).size();
    };
    // Closed at once: nothing.
    {
        Client leaving;
        QVERIFY(c.rig.connect(leaving));
        // The connection closes right after its write, before the 3000 ms are up, so no reboot may
        // follow.
        QVERIFY(leaving.write({{3, 804, QByteArray(1, 2)}}));
        leaving.close();
    }
    // Only the service byte: the plug-in leaves it to the service.
    QVERIFY(c.write("uni.system.general.action.service.value", QByteArray(1, 2)));
    // The wait of 4500 ms is longer than the 3000 ms delay, so a reboot that was wrongly scheduled
    // would have been logged by now.
    QTest::qWait(4500);
    QCOMPARE(requested("reboot"), 0);
    // Kept open: the restart after 3000 ms; "all" asks the service too.
    QElapsedTimer clock;
    clock.start();
    QVERIFY(c.write("uni.system.general.action.all.value", QByteArray(1, 2)));
    // QTRY_COMPARE_WITH_TIMEOUT polls for up to 15000 ms, which leaves room on slow machines.
    QTRY_COMPARE_WITH_TIMEOUT(requested("reboot"), 1, 15000);
    // A timer this long may fire up to 5% early (Qt's coarse timers).
    QVERIFY(clock.elapsed() >= 2800);
    // Writing "all" also sets the service byte, which reads back as 2.
    QCOMPARE(c.read("uni.system.general.action.service.value"), QByteArray(1, 2));
    QVERIFY(c.write("uni.system.general.action.scenery.value", QByteArray(1, 3)));
    QTRY_COMPARE_WITH_TIMEOUT(requested("shutdown"), 1, 15000);
    QCOMPARE(c.rig.offThread(), QStringLiteral("0"));
}

void TstXpBindings::weatherRoundTrip()
{
    Cockpit c;
    QVERIFY(c.start());
    // Each cloud and wind layer dataref is added as three separate names, [0] to [2], each a float
    // (cloud_type is an int).
    QStringList world{"command add sim/operation/regen_weather"};
    for (const char *name : {"cloud_base_msl_m", "cloud_tops_msl_m", "cloud_coverage", "wind_altitude_msl_m",
                             "wind_direction_degt", "wind_speed_kt", "turbulence", "shear_direction_degt",
                             "shear_speed_kt"})
        for (int n = 0; n < 3; ++n)
            world << QStringLiteral("dataref add sim/weather/%1[%2] float").arg(name).arg(n);
    for (int n = 0; n < 3; ++n)
        world << QStringLiteral("dataref add sim/weather/cloud_type[%1] int").arg(n);
    for (const char *name : {"rain_percent", "barometer_sealevel_inhg", "visibility_reported_m",
                             "temperature_sealevel_c"})
        world << QStringLiteral("dataref add sim/weather/%1 float").arg(name);
    world << "dataref set sim/weather/cloud_base_msl_m[0] 1000" << "dataref set sim/weather/cloud_tops_msl_m[0] 2000"
          << "dataref set sim/weather/wind_altitude_msl_m[0] 500" << "dataref set sim/weather/wind_speed_kt[0] 20"
          << "dataref set sim/weather/barometer_sealevel_inhg 29.92"
          << "dataref set sim/weather/visibility_reported_m 10000"
          << "dataref set sim/weather/temperature_sealevel_c 15";
    QVERIFY(c.world(world));
    QByteArray weather = c.read("uni.instructor.weather.data");
    // This first read, before any flight loop, returns the 102-byte record holding only its
    // refresh request, flags 0x01.
    QCOMPARE(weather.size(), 102);
    QCOMPARE(quint8(weather[101]), quint8(0x01));
    QVERIFY(c.rig.run(1));
    weather = c.read("uni.instructor.weather.data");
    // After one loop the flags read 0x7d. Layer 0 reads 1000 m as 3281 ft, and 29.92 inHg reads as
    // 1013 hPa.
    QCOMPARE(quint8(weather[101]), quint8(0x7d));
    QCOMPARE(at<quint32>(weather, 2), 3281u);
    QCOMPARE(at<quint16>(weather, 80), quint16(1013));
    // Changed in X-Plane, then written back with the apply bit: all five sections return.
    QVERIFY(c.world({"dataref set sim/weather/cloud_base_msl_m[0] 5", "dataref set sim/weather/wind_speed_kt[0] 3",
                     "dataref set sim/weather/barometer_sealevel_inhg 28",
                     "dataref set sim/weather/visibility_reported_m 1", "dataref set sim/weather/temperature_sealevel_c 0"}));
    // Flags 0x7f set the apply bit on top of the refreshed flags, so every section of the record
    // is written back over the changed world.
    weather[101] = char(0x7f);
    QVERIFY(c.write("uni.instructor.weather.data", weather));
    QVERIFY(c.rig.run(1));
    // The host prints seven digits.
    const auto near = [&](const char *dataRef, double expected) {
        // The test compares with a relative tolerance of 1e-6, because the host prints seven
        // significant digits.
        return qAbs(c.value(QString::fromLatin1(dataRef)).toDouble() - expected) < 1e-6 * qMax(1.0, qAbs(expected));
    };
    QVERIFY(near("sim/weather/cloud_base_msl_m[0]", 3281 * 0.3048));
    // 20 kt goes to metres per second and back with two slightly different factors, so it arrives
    // just below 20.
    QVERIFY(near("sim/weather/wind_speed_kt[0]", 20.0f / 1.943845f * 1.94384f));
    QVERIFY(near("sim/weather/barometer_sealevel_inhg", 1013 * 0.02953f));
    // The record held 10000 m as 5.4 nautical miles, which goes back as 5.4 × 1852 m.
    QVERIFY(near("sim/weather/visibility_reported_m", double(5.4f) * 1852.0));
    QCOMPARE(c.value(QStringLiteral("sim/weather/temperature_sealevel_c")), QStringLiteral("15"));
    QCOMPARE(c.onces(QStringLiteral("sim/operation/regen_weather")), 1L);
    // The counters: one weather refresh, one apply; the state read itself starts nothing.
    const QByteArray state = c.read("uni.instructor.state.data");
    // Offsets 16 and 20 are the fourth and fifth 32-bit counters of the state record.
    QCOMPARE(at<quint32>(state, 16), 2u);  // both reads asked for a refresh
    QCOMPARE(at<quint32>(state, 20), 1u);
    QVERIFY(c.rig.run(1));
    // Reading the state record and running a loop changes none of its bytes.
    QCOMPARE(c.read("uni.instructor.state.data"), state);
    QCOMPARE(c.rig.offThread(), QStringLiteral("0"));
}

void TstXpBindings::positionAndFuel()
{
    Cockpit c;
    QVERIFY(c.start());
    QStringList world{"command add sim/operation/pause_on",
                      "command hook sim/operation/pause_on sim/time/sim_speed 0",
                      "dataref add sim/time/sim_speed int", "dataref set sim/time/sim_speed 1",
                      "dataref add sim/aircraft/weight/acf_m_fuel_tot float",
                      "dataref set sim/aircraft/weight/acf_m_fuel_tot 600",
                      "dataref add sim/aircraft/overflow/acf_num_tanks int",
                      "dataref set sim/aircraft/overflow/acf_num_tanks 6",
                      "dataref add sim/aircraft/overflow/acf_tank_rat float_array len=9",
                      "dataref add sim/flightmodel/weight/m_fuel float_array len=9"};
    for (const char *axis : {"local_x", "local_y", "local_z"})
        world << QStringLiteral("dataref add sim/flightmodel/position/%1 double").arg(axis);
    for (const char *name : {"psi", "true_airspeed", "theta", "phi", "magnetic_variation"})
        world << QStringLiteral("dataref add sim/flightmodel/position/%1 float").arg(name);
    for (int tank = 0; tank < 6; ++tank)
        world << QStringLiteral("dataref set sim/aircraft/overflow/acf_tank_rat[%1] 0.125").arg(tank)
              << QStringLiteral("dataref set sim/flightmodel/weight/m_fuel[%1] %2").arg(tank).arg(10 * (tank + 1));
    world << "dataref set sim/aircraft/overflow/acf_tank_rat[0] 0.25"
          << "dataref set sim/aircraft/overflow/acf_tank_rat[1] 0.25"
          << "dataref set sim/flightmodel/position/local_z 47250" << "dataref set sim/flightmodel/position/psi 90";
    QVERIFY(c.world(world));
    // A position write with bit 5 and 1000 ft: paused, then placed at 304.8 m.
    QByteArray position(43, '\0');
    // 1000 ft at offset 9. Flags 0x02 | 0x20 carry the apply bit and bit 5.
    put<float>(position, 9, 1000.0f);
    position[41] = char(0x02 | 0x20);
    QVERIFY(c.write("uni.instructor.position.data", position));
    QVERIFY(c.rig.control.command(QStringLiteral("calls --clear")));
    QVERIFY(c.rig.run(1));
    const QStringList log = c.calls();
    const QStringList placed = log.filter(QStringLiteral("XPLMPlaceUserAtLocation"));
    QCOMPARE(placed, QStringList{QStringLiteral("XPLMPlaceUserAtLocation 47.25 0 304.8 90 0")});
    // The pause must come before the placement in the log, and its hook sets sim_speed to 0.
    QVERIFY(log.indexOf(QStringLiteral("XPLMCommandOnce sim/operation/pause_on")) < log.indexOf(placed.first()));
    QCOMPARE(c.value(QStringLiteral("sim/time/sim_speed")), QStringLiteral("0"));
    // The altitude dataref holds 304.8 stored as a float and printed as a double.
    QCOMPARE(c.value(QStringLiteral("sim/flightmodel/position/local_y")), QStringLiteral("304.799987792969"));
    // Six tanks: slots 0 to 3, totals over all six.
    c.read("uni.instructor.fuel.data");
    QVERIFY(c.rig.run(1));
    const QByteArray fuel = c.read("uni.instructor.fuel.data");
    QCOMPARE(fuel.size(), 206);
    QCOMPARE(quint8(fuel[0]), quint8(4));
    for (int slot = 0; slot < 4; ++slot) {
        // Each of the four 46-byte slots starting at offset 9 has its first byte set to 1, and at
        // slot offset 41 it holds the mass of tanks 0 to 3: 10, 20, 30 and 40.
        QCOMPARE(quint8(fuel[9 + 46 * slot]), quint8(1));
        QCOMPARE(at<float>(fuel, 9 + 46 * slot + 41), float(10 * (slot + 1)));
    }
    // The totals cover all six tanks: 210 of a capacity of 600, which is 35 %.
    QCOMPARE(at<float>(fuel, 197), 210.0f);
    QCOMPARE(at<float>(fuel, 193), 35.0f);
    QCOMPARE(c.rig.offThread(), QStringLiteral("0"));
}

// Records of the wrong length never arrive; a wrong CRC does not matter; only
// selected fields are applied, never a non-number.
void TstXpBindings::badRecords()
{
    Cockpit c;
    QVERIFY(c.start());
    QVERIFY(c.world({"dataref add sim/time/sim_speed int", "dataref set sim/time/sim_speed 1",
                     "dataref add sim/time/framerate_period float", "command add sim/operation/freeze_toggle",
                     "dataref add sim/weather/visibility_reported_m float",
                     "dataref set sim/weather/visibility_reported_m 9000"}));
    // The test looks up the simulation record's id once, because the raw frame below has to carry
    // it itself.
    const quint16 simulation = c.id("uni.instructor.simulation.data");
    // Eleven bytes of a twelve-byte record: the request ends there, nothing is kept.
    QByteArray item("\x09\x03", 2);
    item += bytesOf(simulation) + QByteArray(10, '\0') + char(0x02 | 0x04);
    // The frame is built by hand because client.write always sends whole values. The reply, from
    // its fifth byte on, is compared whole.
    QCOMPARE(c.client.exchange(VarProtocolCases::rawFrame(item)).mid(4), QByteArray("\x0a\x00", 2));
    // Two loops pass and sim_speed is still 1, so nothing from the truncated item was kept or
    // applied.
    QVERIFY(c.rig.run(2));
    QCOMPARE(c.value(QStringLiteral("sim/time/sim_speed")), QStringLiteral("1"));
    // A wrong CRC is ignored; unknown bits select nothing.
    QByteArray record(12, '\0');
    // The CRC field at offset 7 is garbage and is ignored. Byte 0 = 0 with bit 2 pauses: sim_speed
    // becomes 0. With no 0x08, freeze does not toggle, and the bits in 0xe0 do nothing.
    put<quint32>(record, 7, 0xdeadbeef);
    record[0] = 0;
    record[11] = char(0x02 | 0x04 | 0xe0);
    QVERIFY(c.write("uni.instructor.simulation.data", record));
    QVERIFY(c.rig.run(1));
    QCOMPARE(c.value(QStringLiteral("sim/time/sim_speed")), QStringLiteral("0"));
    QCOMPARE(c.onces(QStringLiteral("sim/operation/freeze_toggle")), 0L);
    // Without the apply bit nothing happens at all.
    record[11] = char(0x04 | 0x08);
    record[0] = 1;
    QVERIFY(c.write("uni.instructor.simulation.data", record));
    QVERIFY(c.rig.run(2));
    QCOMPARE(c.value(QStringLiteral("sim/time/sim_speed")), QStringLiteral("0"));
    QCOMPARE(c.onces(QStringLiteral("sim/operation/freeze_toggle")), 0L);
    // A visibility that is not a number stays out of X-Plane.
    QByteArray weather(102, '\0');
    // The NaN visibility at offset 87 is selected by bit 5 and applied with 0x02, yet the dataref
    // stays at 9000.
    put<float>(weather, 87, std::nanf(""));
    weather[101] = char(0x02 | 0x20);
    QVERIFY(c.write("uni.instructor.weather.data", weather));
    QVERIFY(c.rig.run(1));
    QCOMPARE(c.value(QStringLiteral("sim/weather/visibility_reported_m")), QStringLiteral("9000"));
    // Huge and non-number axes: clamped, or dropped.
    QVERIFY(c.world({"dataref add sim/cockpit2/controls/rudder_trim float"}));
    QVERIFY(c.write("uni.control.rudder_trim.axis", bytesOf(0.1f)));
    QVERIFY(c.rig.run(1));
    // First 0.1 is written so that a change shows. Then 1e30 clamps to 1. After that a NaN leaves
    // the 1 in place instead of being written.
    QVERIFY(c.write("uni.control.rudder_trim.axis", bytesOf(1e30f)));
    QVERIFY(c.rig.run(1));
    QCOMPARE(c.value(QStringLiteral("sim/cockpit2/controls/rudder_trim")), QStringLiteral("1"));
    QVERIFY(c.write("uni.control.rudder_trim.axis", bytesOf(std::nanf(""))));
    QVERIFY(c.rig.run(1));
    QCOMPARE(c.value(QStringLiteral("sim/cockpit2/controls/rudder_trim")), QStringLiteral("1"));
    // The connection still answers a hello after all the malformed input.
    QCOMPARE(c.client.hello(), 2);
    QCOMPARE(c.rig.offThread(), QStringLiteral("0"));
}

// Every catalogue id found, read and written with zeros through the protocol:
// each answers its catalogue size as its binding says, and the plug-in goes on.
void TstXpBindings::catalogueSweep()
{
    Cockpit c;
    QVERIFY(c.start());
    QList<Client::FindItem> names;
    // Names are trimmed of surrounding whitespace before the lookup.
    for (const VarCatalogRow &row : VarCatalog::rows())
        names << Client::FindItem{3, QByteArray(row.name).trimmed()};
    const QList<Client::FindResult> found = c.client.find(names);
    QCOMPARE(found.size(), VarCatalog::Count);
    QList<Client::ValueItem> reads, writes;
    for (const VarCatalogRow &row : VarCatalog::rows()) {
        // found is indexed by catalogue id, so row ids must match list positions. Each result
        // repeats the row's type, size and access.
        QCOMPARE(found[row.id], (Client::FindResult{3, quint16(row.id), quint8(row.type), row.size, quint8(row.access)}));
        reads << Client::ValueItem{3, quint16(row.id), {}};
        writes << Client::ValueItem{3, quint16(row.id), QByteArray(row.size, '\0')};
    }
    QVERIFY(c.client.write(writes));
    // All writes go in one request, then two loops run, so every binding has fetched and applied
    // before the single read of all values.
    QVERIFY(c.rig.run(2));
    bool ok = false;
    const QByteArray values = c.client.read(reads, &ok);
    QVERIFY(ok);
    // What each binding answers in a world without X-Plane data, after a write of zeros.
    XpVarBaseMapper tables;
    int offset = 0;
    for (const VarCatalogRow &row : VarCatalog::rows()) {
        // The reply is the values one after another, with no separators, so each row's size
        // advances the offset.
        const QByteArray value = values.mid(offset, row.size);
        offset += row.size;
        QCOMPARE(value.size(), int(row.size));
        const XpBindingGroup *group = tables.group(int(row.group));
        const XpBinding *binding = group ? group->binding(quint16(row.id)) : nullptr;
        QByteArray expected(row.size, '\0');
        switch (binding ? binding->read : XpRead::None) {
        case XpRead::Constant:
            // The value byte is the binding's arg, whatever was written.
            expected[0] = char(binding->arg);
            break;
        case XpRead::Text:
        case XpRead::Identity:
        case XpRead::Clock:
            expected = value;  // values of their own (tested one by one)
            break;
        case XpRead::Flag: {
            // Each write of a flag's push flipped it, whatever the value.
            int flips = 0;
            // Counts the flip writes in the group that share this flag's arg. Each zero write
            // flipped the flag once, so two such writes leave 0 and three leave 1.
            for (int id = group->firstId(); id <= group->lastId(); ++id) {
                const XpBinding *other = group->binding(quint16(id));
                flips += other && other->write == XpWrite::FlipFlag && other->arg == binding->arg;
            }
            expected[0] = char(flips % 2);
            break;
        }
        case XpRead::VersionText:
            expected = QByteArray("0.0.0").leftJustified(row.size, '\0');
            break;
        case XpRead::FloatNegated:
            // −0.0f: a zero written and negated gives a set sign bit, which in little-endian is
            // the fourth byte, 0x80.
            expected = QByteArray("\x00\x00\x00\x80", 4);
            break;
        case XpRead::Instructor:
            // After a zero write every instructor record except State reads as zeros with 1 at its
            // flags offset. State is left to its own counters.
            if (binding->arg == XpInstructor::State)
                expected = value;
            else
                expected[XpInstructor::flagsOffset(XpInstructor::Record(binding->arg))] = 1;
            break;
        default:
            break;
        }
        QVERIFY2(value == expected, qPrintable(QStringLiteral("%1 %2: %3").arg(row.id).arg(row.name)
                                                   .arg(QString::fromLatin1(value.toHex(' ')))));
    }
    // The sizes of all rows together must use up the reply exactly.
    QCOMPARE(offset, values.size());
    QCOMPARE(values.left(15), QByteArray("Velmora VarBase"));
    QCOMPARE(values.mid(32, 2), QByteArray("\x15\x00", 2));
    // An id past the catalogue ends the request after the items before it.
    QCOMPARE(c.client.exchange(Client::readFrameRequest({{3, 2, {}}, {3, 807, {}}, {3, 2, {}}})).mid(4),
             QByteArray("\x08\x15\x00\x00", 4));
    QCOMPARE(c.client.hello(), 2);
    QCOMPARE(c.rig.offThread(), QStringLiteral("0"));
}

QTEST_GUILESS_MAIN(TstXpBindings)
#include "tst_xpbindings.moc"
