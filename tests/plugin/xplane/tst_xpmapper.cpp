// The catalogue translation against the host stand-in's world, in one
// process: the binding tables against the catalogue, the dispatch bounds, and
// each control kind carried into X-Plane by the next flight loop.
#include "XpWorld.h"
#include "catalog/VarCatalog.h"
#include "plugin/xplane/XpInstructorManager.h"
#include "plugin/xplane/XpVarBaseMapper.h"

#include "platform/PowerActions.h"

#include <QDate>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QThread>

#include <cmath>
#include <cstring>
#include <functional>

namespace {

using namespace XpWorld;

// Looks a variable up by its catalogue name. A negative answer aborts the whole run, so a misspelt
// name cannot become 65535 through the quint16 cast and then pass as an out-of-range id.
quint16 idOf(const char *name)
{
    const int id = VarCatalog::find(name);
    if (id < 0)
        qFatal("no catalogue row %s", name);
    return quint16(id);
}

// Copies the value into a zero-filled 8-byte buffer and hands it to the mapper's write. A handler
// that reads more bytes than sizeof(T) therefore sees zeros. T must be at most 8 bytes. The result
// is whether the mapper took the write.
template <typename T>
bool put(XpVarBaseMapper &mapper, const char *name, T value)
{
    quint8 bytes[8] = {};
    std::memcpy(bytes, &value, sizeof value);
    return mapper.write(idOf(name), bytes);
}

// A client's connection thread as the tests play it: runs `work`, then counts
// what is left waiting for the thread's end.
class ConnectionThread : public QThread
{
public:
    // Takes the work to run on the thread. `waitingForTheEnd` stays -1 until `run` has finished
    // it.
    explicit ConnectionThread(std::function<void()> work) : m_work(std::move(work)) {}
    int waitingForTheEnd = -1;

protected:
    void run() override
    {
        m_work();
        // Counted on the thread itself after the work, so it includes every connection to
        // `finished()` made while the work ran. Read it only after `wait()` has returned.
        waitingForTheEnd = receivers(SIGNAL(finished()));
    }

private:
    std::function<void()> m_work;
};

// Answers -1 for a null read, so a value that is missing never compares equal to a real 0.0f.
float floatAt(const quint8 *bytes)
{
    float value = -1;
    if (bytes)
        std::memcpy(&value, bytes, sizeof value);
    return value;
}

// How many bytes of the written value a handler reads (at most).
int widthOf(XpWrite write)
{
    switch (write) {
    case XpWrite::Refused: case XpWrite::Accept: case XpWrite::Once: case XpWrite::HeadingSync:
    case XpWrite::CourseSync: case XpWrite::CopilotCourseSync: case XpWrite::Toggle: case XpWrite::ToggleBoth:
    case XpWrite::SetInt: case XpWrite::AutopilotEngage: case XpWrite::FlightDirector: case XpWrite::FlipFlag:
        return 0;
    case XpWrite::Press: case XpWrite::Held: case XpWrite::FloatFromByte: case XpWrite::IntFromByte:
    case XpWrite::AdfPower: case XpWrite::PushBack: case XpWrite::ActionByte: case XpWrite::ActionAll:
    case XpWrite::ActionScenery:
        return 1;
    case XpWrite::Steps: case XpWrite::FlagSteps: case XpWrite::HeadingSteps: case XpWrite::CourseSteps:
    case XpWrite::CopilotCourseSteps: case XpWrite::AltitudeSteps:
        return 2;
    case XpWrite::Axis: case XpWrite::PropellerLever:
        return 4;
    case XpWrite::Store: case XpWrite::Instructor:
        return 0;  // the catalogue size itself
    }
    return 64;
}

// Write kinds that need `row.command` set. The table check requires a command name for each of
// them.
bool usesCommands(XpWrite write)
{
    return write == XpWrite::Once || write == XpWrite::Press || write == XpWrite::Held || write == XpWrite::Steps
           || write == XpWrite::FlagSteps || write == XpWrite::PushBack;
}

// Read kinds that fetch a dataref.
bool usesDataRef(XpRead read)
{
    switch (read) {
    case XpRead::None: case XpRead::Constant: case XpRead::Text: case XpRead::Identity: case XpRead::Clock:
    case XpRead::Stored: case XpRead::Flag: case XpRead::Instructor:
        return false;
    default:
        return true;
    }
}

// Read kinds whose catalogue entry must be typed VarType::Float.
bool floatRead(XpRead read)
{
    switch (read) {
    case XpRead::Float: case XpRead::FloatNegated: case XpRead::DoubleAsFloat: case XpRead::FloatReciprocal:
    case XpRead::PropellerRatio:
        return true;
    default:
        return false;
    }
}

// A value as a read gives it: the first reads answer 0 until a flight loop has fetched it.
const quint8 *settled(XpVarBaseMapper &mapper, quint16 id)
{
    mapper.read(id);
    pass();
    mapper.read(id);
    pass();
    return mapper.read(id);
}

// A null read yields a zero-initialised T.
template <typename T>
T valueOf(const quint8 *bytes)
{
    T value{};
    if (bytes)
        std::memcpy(&value, bytes, sizeof value);
    return value;
}

// A null read gives an empty array, not `size` zeros. Comparing against a zero-filled array
// therefore also proves the read was not null.
QByteArray textOf(const quint8 *bytes, int size)
{
    return bytes ? QByteArray(reinterpret_cast<const char *>(bytes), size) : QByteArray();
}

// Registers an int dataref with the simulated host, with the flag set to true, then sets its
// scalar. addFloat below does the same for a float.
void addInt(const char *name, double value = 0)
{
    XplmHost::addDataRef(name, XplmTypeInt, true);
    XplmHost::setScalar(name, value);
}

void addFloat(const char *name, double value = 0)
{
    XplmHost::addDataRef(name, XplmTypeFloat, true);
    XplmHost::setScalar(name, value);
}

} // namespace

// Each slot builds its own XpVarBaseMapper. Writes only reach the host when pass() runs a flight
// loop, so most checks come after one or more passes.
class TstXpMapper : public QObject
{
    Q_OBJECT

private slots:
    // Marks the test thread as the host thread, so that X-Plane calls made from any other thread
    // are counted.
    void initTestCase() { XplmHost::setHostThread(); }
    // Runs after every test. No test may leave an X-Plane call made off the host thread;
    // actionBytes is the test that writes from other threads.
    void cleanup() { QCOMPARE(XplmHost::offThreadCalls(), 0L); }

    // Walks every group table and every id its rows cover, and checks each row against the
    // catalogue entry and the plug-in support column. It then checks the reverse direction: that
    // each variable in the covered blocks has a binding.
    void tablesMatchTheCatalogue()
    {
        XpVarBaseMapper mapper;
        QSet<int> groups;
        // A group that appears in two tables would have two competing sets of bindings.
        for (const XpGroupTable &table : xpBindingTables()) {
            QVERIFY2(!groups.contains(table.group), "group listed twice");
            groups.insert(table.group);
            const XpBindingGroup *group = mapper.group(table.group);
            QVERIFY(group);
            QSet<int> seen;
            for (const XpBinding &row : table.rows) {
                // Relative tables number rows from the group's first id; absolute tables use
                // catalogue ids directly.
                const int base = table.relative ? group->firstId() : 0;
                // `last` is 0 for a single id. Otherwise it must be above `id`, so a one-id range
                // is never written with `last == id`.
                QVERIFY(row.last == 0 || row.last > row.id);
                // The range is inclusive. For example, `id` 2 and `last` 5 in a relative group
                // whose first id is 100 cover ids 102 through 105.
                for (int id = row.id + base; id <= (row.last ? row.last : row.id) + base; ++id) {
                    const VarCatalogRow *entry = VarCatalog::row(id);
                    QVERIFY2(entry && int(entry->group) == table.group, qPrintable(QString::number(id)));
                    QVERIFY2(!seen.contains(id), "id listed twice");
                    seen.insert(id);
                    // The group's lookup must return this exact row object (compared by address),
                    // not merely an equal one.
                    QCOMPARE(group->binding(quint16(id)), &row);
                    const bool readable = entry->access == VarAccess::Read || entry->access == VarAccess::ReadWrite;
                    const bool writable = entry->access == VarAccess::Write || entry->access == VarAccess::ReadWrite;
                    QVERIFY2(row.read == XpRead::None || readable, entry->name);
                    QVERIFY2(row.write == XpWrite::Refused || writable, entry->name);
                    // The row must hold at least the bytes the write handler reads, as `widthOf`
                    // gives them.
                    QVERIFY2(entry->size >= widthOf(row.write), entry->name);
                    QVERIFY(!usesCommands(row.write) || row.command);
                    // FlagSteps needs two extra commands and PushBack needs a fourth, beyond the
                    // one `usesCommands` requires.
                    QVERIFY(row.write != XpWrite::FlagSteps || (row.command3 && row.command4));
                    QVERIFY(row.write != XpWrite::PushBack || row.command4);
                    QVERIFY2(!usesDataRef(row.read) || row.dataRef, entry->name);
                    QVERIFY2(!floatRead(row.read) || entry->type == VarType::Float, entry->name);
                    QVERIFY(row.write != XpWrite::Axis || (row.dataRef && row.minimum < row.maximum));
                    QVERIFY(row.read != XpRead::Text || row.text);
                    // For instructor reads, `row.arg` indexes the record-size table, and the
                    // record size must match the row size.
                    QVERIFY(row.read != XpRead::Instructor
                            || entry->size == XpInstructor::RecordSize[row.arg]);
                    // A flag read or flag flip must have an index below FlagCount.
                    QVERIFY(row.arg < XpBindingGroup::FlagCount
                            || (row.read != XpRead::Flag && row.write != XpWrite::FlipFlag));
                    // What the plug-in serves is what its support column says.
                    const VarSupportRow *support = VarCatalog::support(VarPlugin::XPlane, id);
                    // The support column's readable and writable bytes must be exactly 1 or 0,
                    // following whether the row reads and whether it refuses writes.
                    QCOMPARE(support->readable, quint8(row.read != XpRead::None));
                    QCOMPARE(support->writable, quint8(row.write != XpWrite::Refused));
                }
            }
        }
        // Every variable of the blocks VarBase to System has its binding.
        for (const VarCatalogRow &row : VarCatalog::rows())
            if (row.block >= VarBlock::VarBase && row.block <= VarBlock::System) {
                QVERIFY2(groups.contains(int(row.group)), row.name);
                QVERIFY2(mapper.group(int(row.group))->binding(quint16(row.id)), row.name);
            }
    }

    // Ids outside the bindings, read-only and write-only rows, and refused writes must all leave
    // no trace in the pending dial steps or the command queue.
    void dispatchBounds()
    {
        XpVarBaseMapper mapper;
        // Only the first byte is 1; the rest are zero.
        const quint8 value[8] = {1};
        // Each of these ids answers null on read and refuses the write.
        for (int id : {0, 806, 807, 1000, 65535}) {
            QVERIFY(mapper.read(quint16(id)) == nullptr);
            QVERIFY(!mapper.write(quint16(id), value));
        }
        // Read-only groups and rows take no write; write-only rows have no value.
        QVERIFY(!mapper.write(idOf("varbase.general.version"), value));
        // Indicated airspeed refuses the write, but true airspeed accepts it.
        QVERIFY(!mapper.write(idOf("uni.plane.airspeed.indicated.knots"), value));
        QVERIFY(mapper.write(idOf("uni.plane.airspeed.true.knots"), value));
        QVERIFY(!mapper.write(idOf("pelcor.ap.hdg.status"), value));
        QVERIFY(mapper.read(idOf("pelcor.pfd1.ap.ap.push")) == nullptr);
        QVERIFY(mapper.read(idOf("uni.navigation.ap.spd.encoder")) == nullptr);
        QVERIFY(mapper.write(idOf("uni.navigation.ap.spd.encoder"), value));
        for (const char *name : {"pelcor.pfd1.softkey1.push", "dravel.u1.msg.event", "sornet.u1.volume.encoder"})
            QVERIFY(mapper.read(idOf(name)) == nullptr);
        // Taken before the two refused writes below. Afterwards the command index and the pending
        // dial count must be unchanged.
        const int before = XpCommands::Manager::instance()->lastIndex();
        QVERIFY(!put(mapper, "uni.avionics.heading_bug.degrees", 1.0f));
        QVERIFY(!put<quint8>(mapper, "pelcor.audio.com1_mic.status", 1));
        QCOMPARE(XpDataRefs::Manager::instance()->dials().pending, quint8(0));
        QCOMPARE(XpCommands::Manager::instance()->lastIndex(), before);
    }

    // Registers the commands first and counts their executions only after one pass, because writes
    // are queued until a flight loop runs.
    void pushesEventsAndEncoders()
    {
        XpVarBaseMapper mapper;
        for (const char *name : {"sim/GPS/pelcorn1_softkey7", "sim/GPS/pelcorn3_com_ff", "sim/GPS/pelcorn2_fms_outer_down",
                                 "sim/GPS/pelcorn2_fms_outer_up", "sim/GPS/g430n1_coarse_down", "sim/GPS/g430n2_clr",
                                 "sim/GPS/g430n1_msg", "RXP/GTN/FMS_INNER_CW_1", "sim/systems/yaw_damper_toggle"})
            XplmHost::addCommand(name);
        // A push executes once per write, whatever the value; two writes, two executions.
        QVERIFY(put<quint8>(mapper, "pelcor.pfd1.softkey7.push", 0));
        // Written 0 and then 1: each push counts, so softkey7 ends at 2 executions.
        QVERIFY(put<quint8>(mapper, "pelcor.pfd1.softkey7.push", 1));
        // A Pelcor event executes at 1 only.
        for (quint8 value : {quint8(1), quint8(3), quint8(0), quint8(2)})
            QVERIFY(put(mapper, "pelcor.mfd.com.switch.event", value));
        // Encoders: negative steps the second command, positive the first, 0 nothing.
        QVERIFY(put<qint16>(mapper, "pelcor.pfd2.fms.knob.large.encoder", -2));
        // From the -2 write above the down command runs twice, this 0 adds nothing, and the up
        // command stays at 0.
        QVERIFY(put<qint16>(mapper, "pelcor.pfd2.fms.knob.large.encoder", 0));
        // A -4 write becomes four executions of the coarse-down command.
        QVERIFY(put<qint16>(mapper, "dravel.u1.com_nav.coarse.encoder", -4));
        // A +2 write runs the first command (the clockwise one) twice.
        QVERIFY(put<qint16>(mapper, "sornet.u1.knob_large.encoder", 2));
        // A whole command name in a unit's table is used as it is.
        QVERIFY(put<quint8>(mapper, "pelcor.pfd2.ap.yd.push", 1));
        // No action: taken, nothing queued.
        QVERIFY(put<quint8>(mapper, "dravel.u1.terr.push", 1));
        pass();
        QCOMPARE(command("sim/GPS/pelcorn1_softkey7").onces, 2L);
        QCOMPARE(command("sim/GPS/pelcorn3_com_ff").onces, 1L);
        QCOMPARE(command("sim/GPS/pelcorn2_fms_outer_down").onces, 2L);
        QCOMPARE(command("sim/GPS/pelcorn2_fms_outer_up").onces, 0L);
        QCOMPARE(command("sim/GPS/g430n1_coarse_down").onces, 4L);
        QCOMPARE(command("RXP/GTN/FMS_INNER_CW_1").onces, 2L);
        QCOMPARE(command("sim/systems/yaw_damper_toggle").onces, 1L);
    }

    // Held kinds use value 1 to begin the command and 3 to end it. 0 and 2 are ignored.
    void heldKeysBeginAndEnd()
    {
        XpVarBaseMapper mapper;
        // Pressed and released between two flight loops: begin and end in the same one.
        QVERIFY(put<quint8>(mapper, "dravel.u2.clear.event", 1));
        QVERIFY(put<quint8>(mapper, "dravel.u2.clear.event", 3));
        // Clears the log so the filter below sees only this pass's calls, in order.
        XplmHost::clearCallLog();
        pass();
        QCOMPARE(calls().filter(QRegularExpression(QStringLiteral("(Begin|End) sim/GPS/g430n2_clr"))),
                 (QStringList{"XPLMCommandBegin sim/GPS/g430n2_clr", "XPLMCommandEnd sim/GPS/g430n2_clr"}));
        // Held over flight loops; 0 and 2 do nothing.
        QVERIFY(put<quint8>(mapper, "dravel.u1.msg.event", 1));
        // Still held after two flight loops: a begin with no end keeps the command down.
        pass(2);
        QVERIFY(command("sim/GPS/g430n1_msg").held);
        QVERIFY(put<quint8>(mapper, "dravel.u1.msg.event", 2));
        QVERIFY(put<quint8>(mapper, "dravel.u1.msg.event", 0));
        pass();
        QVERIFY(command("sim/GPS/g430n1_msg").held);
        QVERIFY(put<quint8>(mapper, "dravel.u1.msg.event", 3));
        pass();
        // After the whole sequence there is exactly one begin and one end, so the 2 and 0 writes
        // did not restart or release it.
        QCOMPARE(command("sim/GPS/g430n1_msg").begins, 1L);
        QCOMPARE(command("sim/GPS/g430n1_msg").ends, 1L);
        // A navigator add-on X-Plane does not have: taken, kept pending.
        QVERIFY(put<quint8>(mapper, "sornet.u2.home.event", 1));
        pass();
        // The command is looked up on the pass even though it is missing. The request stays
        // queued, and once the command exists the next pass begins it.
        QCOMPARE(command("RXP/GTN/HOME_2").finds, 1L);
        XplmHost::addCommand("RXP/GTN/HOME_2");
        pass();
        QVERIFY(command("RXP/GTN/HOME_2").held);
    }

    // A dataref nobody registered before answers 0 on its first two reads.
    void readsFollowTheFlightLoop()
    {
        XpVarBaseMapper mapper;
        // Registered with the flag false, unlike the writable datarefs elsewhere in this file.
        XplmHost::addDataRef("sim/cockpit/autopilot/heading_mag", XplmTypeFloat, false);
        XplmHost::setScalar("sim/cockpit/autopilot/heading_mag", 271.5);
        const quint16 id = idOf("uni.avionics.heading_bug.degrees");
        // First read: nothing fetched yet. After one pass: still 0. After the second pass: the
        // host's 271.5.
        QCOMPARE(floatAt(mapper.read(id)), 0.0f);
        pass();
        QCOMPARE(floatAt(mapper.read(id)), 0.0f);
        pass();
        QCOMPARE(floatAt(mapper.read(id)), 271.5f);
    }

    // Encoder steps on several knobs are added into shared dials and applied in one pass. Sync
    // pushes made before a pass are merged.
    void dialBindings()
    {
        XpVarBaseMapper mapper;
        const char *heading = "sim/cockpit2/autopilot/heading_dial_deg_mag_pilot";
        const char *course = "sim/cockpit2/radios/actuators/hsi_obs_deg_mag_pilot";
        const char *copilot = "sim/cockpit2/radios/actuators/hsi_obs_deg_mag_copilot";
        const char *altitude = "sim/cockpit2/autopilot/altitude_dial_ft";
        for (const char *name : {heading, course, copilot, altitude})
            XplmHost::addDataRef(name, XplmTypeFloat, true);
        XplmHost::setScalar(heading, 358.6);
        XplmHost::setScalar(course, 10);
        XplmHost::setScalar(copilot, 10);
        XplmHost::setScalar(altitude, 1234);
        // Heading: the bug and every Pelcor unit's knob act on one dial.
        QVERIFY(put<qint16>(mapper, "uni.avionics.heading_bug.encoder", 3));
        QVERIFY(put<qint16>(mapper, "pelcor.mfd.hdg.knob.encoder", 2));
        // The -5 here and the -6 below both land on the pilot course: 10 - 11 = -1, which wraps to
        // 359.
        QVERIFY(put<qint16>(mapper, "pelcor.pfd1.crs.knob.small.encoder", -5));
        QVERIFY(put<qint16>(mapper, "uni.navigation.nav1.obs.encoder", -6));
        // The copilot course goes 10 + 20 = 30.
        QVERIFY(put<qint16>(mapper, "uni.navigation.nav2.obs.encoder", 20));
        // Altitude: 1234 with -200 steps ends at 0, not at a negative altitude.
        QVERIFY(put<qint16>(mapper, "uni.navigation.ap.altitude_lock.encoder", -200));
        pass();
        QCOMPARE(scalar(heading), 3.0);
        QCOMPARE(scalar(course), 359.0);
        QCOMPARE(scalar(copilot), 30.0);
        QCOMPARE(scalar(altitude), 0.0);
        // Read before this test adds the command, so the comparison below counts only this test's
        // syncs.
        const long syncs = command("sim/autopilot/heading_sync").onces;
        XplmHost::addCommand("sim/autopilot/heading_sync");
        XplmHost::addCommand("sim/radios/obs_HSI_direct");
        XplmHost::addCommand("sim/radios/copilot_obs_HSI_direct");
        QVERIFY(put<quint8>(mapper, "uni.avionics.heading_bug.reset.push", 1));
        QVERIFY(put<quint8>(mapper, "pelcor.pfd2.hdg.knob.push", 1));
        QVERIFY(put<quint8>(mapper, "uni.navigation.nav1.obs.current.push", 1));
        QVERIFY(put<quint8>(mapper, "uni.navigation.nav2.obs.current.push", 1));
        pass();
        // Two heading-sync pushes before one pass give one sync.
        QCOMPARE(command("sim/autopilot/heading_sync").onces, syncs + 1);  // pushes before a pass: one sync
        QCOMPARE(command("sim/radios/obs_HSI_direct").onces, 1L);
        QCOMPARE(command("sim/radios/copilot_obs_HSI_direct").onces, 1L);
    }

    // An axis takes X-Plane's override once, then writes the clamped value.
    void axesTakeTheirOverride()
    {
        XpVarBaseMapper mapper;
        const char *joystick = "sim/operation/override/override_joystick";
        const char *pitch = "sim/cockpit2/controls/yoke_pitch_ratio";
        const char *brake = "sim/cockpit2/controls/left_brake_ratio";
        XplmHost::addDataRef(joystick, XplmTypeInt, true);
        XplmHost::addDataRef("sim/operation/override/override_toe_brakes", XplmTypeInt, true);
        XplmHost::addDataRef(pitch, XplmTypeFloat, true);
        XplmHost::addDataRef(brake, XplmTypeFloat, true);
        // The first writes only register: nothing is resolved yet.
        QVERIFY(put(mapper, "uni.control.elevator.axis", 1.7f));
        QVERIFY(put(mapper, "uni.control.brake.left.axis", 1.5f));
        // After the first pass the axis has registered but not resolved, so pitch still reads 0.
        pass();
        QCOMPARE(scalar(pitch), 0.0);
        QVERIFY(put(mapper, "uni.control.elevator.axis", 1.7f));
        QVERIFY(put(mapper, "uni.control.brake.left.axis", 1.5f));
        pass();
        // 1.7 is clamped to the axis maximum of 1.0, and the joystick override is now set to 1.
        // The brake axis takes the toe-brake override instead.
        QCOMPARE(scalar(pitch), 1.0);
        QCOMPARE(scalar(joystick), 1.0);
        QCOMPARE(scalar("sim/operation/override/override_toe_brakes"), 1.0);
        QCOMPARE(scalar(brake), 1.0);
        XplmHost::DataRefInfo before;
        XplmHost::dataRefInfo(joystick, &before);
        // Read on every pass; set once: it already reads 1.
        QVERIFY(put(mapper, "uni.control.aileron.axis", -0.25f));
        QVERIFY(put(mapper, "uni.control.rudder.axis", 0.5f));
        pass(3);
        XplmHost::DataRefInfo after;
        XplmHost::dataRefInfo(joystick, &after);
        QCOMPARE(after.writes, before.writes);
        // Three passes make three reads of the override and no writes, because it already reads 1.
        QCOMPARE(after.reads, before.reads + 3);
        // Not a number: the axis stays where it is.
        QVERIFY(put(mapper, "uni.control.elevator.axis", std::nanf("")));
        // Negative infinity is dropped too; it is not clamped to the minimum. Pitch stays at 1.0.
        QVERIFY(put(mapper, "uni.control.elevator.axis", -INFINITY));
        pass();
        QCOMPARE(scalar(pitch), 1.0);
        // The axis read follows the same two-pass start as any other read: 0 first, then the
        // dataref's 1.0.
        QCOMPARE(floatAt(mapper.read(idOf("uni.control.elevator.axis"))), 0.0f);
        pass();
        QCOMPARE(floatAt(mapper.read(idOf("uni.control.elevator.axis"))), 1.0f);
    }

    // Lamps and readings: X-Plane's value as each binding converts it.
    void readConversions_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("dataRef");
        QTest::addColumn<QByteArray>("types");
        QTest::addColumn<int>("index");
        QTest::addColumn<double>("value");
        QTest::addColumn<QByteArray>("expected");
        // Float and uint32 values packed in the machine's own byte order, as the mapper stores
        // them.
        const auto f = [](float v) { return QByteArray(reinterpret_cast<const char *>(&v), 4); };
        const auto u32 = [](quint32 v) { return QByteArray(reinterpret_cast<const char *>(&v), 4); };
        const QByteArray one("\x01", 1), zero("\x00", 1);
        const QByteArray selection = "sim/cockpit2/radios/actuators/audio_com_selection";
        // This lamp lights at selection 6 and is dark at 7.
        QTest::newRow("com1 mic lamp at 6") << QByteArray("pelcor.audio.com1_mic.status") << selection
                                            << QByteArray("int") << -1 << 6.0 << one;
        QTest::newRow("com1 mic lamp at 7") << QByteArray("pelcor.audio.com1_mic.status") << selection
                                            << QByteArray("int") << -1 << 7.0 << zero;
        QTest::newRow("marker lamp copies") << QByteArray("pelcor.audio.mkr_mute.status")
                                            << QByteArray("sim/cockpit2/radios/actuators/audio_marker_enabled")
                                            << QByteArray("int") << -1 << 3.0 << QByteArray("\x03", 1);
        QTest::newRow("nav lamp not 0") << QByteArray("pelcor.ap.nav.status")
                                        << QByteArray("sim/cockpit2/autopilot/nav_status") << QByteArray("int") << -1
                                        << 2.0 << one;
        QTest::newRow("autopilot lamp at 2") << QByteArray("pelcor.ap.active.status")
                                             << QByteArray("sim/cockpit/autopilot/autopilot_mode")
                                             << QByteArray("int") << -1 << 2.0 << one;
        QTest::newRow("flc lamp at 5") << QByteArray("pelcor.ap.flc.status")
                                       << QByteArray("sim/cockpit2/autopilot/altitude_mode") << QByteArray("int")
                                       << -1 << 5.0 << one;
        // 362 becomes 3620 in a 4-byte unsigned value.
        QTest::newRow("adf standby times 10") << QByteArray("pelcor.adf.display.standby.value")
                                              << QByteArray("sim/cockpit/radios/adf1_stdby_freq_hz")
                                              << QByteArray("int") << -1 << 362.0 << u32(3620);
        QTest::newRow("adf power on") << QByteArray("pelcor.adf.power.select")
                                      << QByteArray("sim/cockpit2/radios/actuators/adf1_power") << QByteArray("int")
                                      << -1 << 2.0 << one;
        QTest::newRow("com1 frequency times 10") << QByteArray("uni.navigation.com1.frequency.active.value")
                                                 << QByteArray("sim/cockpit/radios/com1_freq_hz") << QByteArray("int")
                                                 << -1 << 12345.0 << u32(123450);
        // Only the low 16 bits are kept: 0x12345 becomes 0x2345, stored low byte first.
        QTest::newRow("transponder low 16 bits") << QByteArray("uni.navigation.transponder.frequency.value")
                                                 << QByteArray("sim/cockpit/radios/transponder_code")
                                                 << QByteArray("int") << -1 << double(0x12345)
                                                 << QByteArray("\x45\x23", 2);
        // 100 newton-metres read as 73.756 foot-pounds.
        QTest::newRow("torque in foot-pounds") << QByteArray("uni.engine1.prop_torque.ftlb")
                                               << QByteArray("sim/cockpit2/engine/indicators/torque_n_mtr")
                                               << QByteArray("float_array") << 0 << 100.0 << f(73.756f);
        QTest::newRow("barometer in millibar") << QByteArray("uni.plane.altitude.kollsman.mb")
                                               << QByteArray("sim/cockpit2/gauges/actuators/barometer_setting_in_hg_pilot")
                                               << QByteArray("float") << -1 << 29.92 << f(29.92f * 33.8639f);
        QTest::newRow("pitch sign flipped") << QByteArray("uni.plane.attitude.pitch.degrees")
                                            << QByteArray("sim/cockpit/gyros/the_vac_ind_deg") << QByteArray("float")
                                            << -1 << 5.0 << f(-5.0f);
        // Negating 0 gives -0.0f, whose only set bit is the sign, in the last byte.
        QTest::newRow("bank 0 reads -0") << QByteArray("uni.plane.attitude.bank.degrees")
                                         << QByteArray("sim/cockpit/gyros/phi_vac_ind_deg") << QByteArray("float") << -1
                                         << 0.0 << QByteArray("\x00\x00\x00\x80", 4);
        // The double is narrowed to the nearest float.
        QTest::newRow("pressure altitude as float") << QByteArray("uni.plane.altitude.feet")
                                                    << QByteArray("sim/flightmodel2/position/pressure_altitude")
                                                    << QByteArray("double") << -1 << 1234.5678901 << f(1234.5679f);
        // Any brake value above 0 reads as 1.
        QTest::newRow("parking brake on") << QByteArray("uni.control.parking_brake.select")
                                          << QByteArray("sim/flightmodel/controls/parkbrake") << QByteArray("float")
                                          << -1 << 0.25 << one;
        // The rate is the reciprocal of the period: 1 / 0.025 = 40.
        QTest::newRow("frame rate") << QByteArray("uni.simulator.frame_rate.value")
                                    << QByteArray("sim/time/framerate_period") << QByteArray("float") << -1 << 0.025
                                    << f(1.0f / 0.025f);
        QTest::newRow("true airspeed unconverted") << QByteArray("uni.plane.airspeed.true.knots")
                                                   << QByteArray("sim/flightmodel/position/true_airspeed")
                                                   << QByteArray("float") << -1 << 55.5 << f(55.5f);
        QTest::newRow("bus volts, element 0") << QByteArray("uni.electric.avionics.bus.volts")
                                              << QByteArray("sim/cockpit2/electrical/bus_volts")
                                              << QByteArray("float_array") << 0 << 28.5 << f(28.5f);
        QTest::newRow("avionics master copies") << QByteArray("uni.electric.avionics.master.select")
                                                << QByteArray("sim/cockpit2/switches/avionics_power_on")
                                                << QByteArray("int") << -1 << 1.0 << one;
        // The integer version comes back as text padded with zero bytes to 32.
        QTest::newRow("version text") << QByteArray("uni.simulator.version.value")
                                      << QByteArray("sim/version/xplane_internal_version") << QByteArray("int") << -1
                                      << 115501.0 << QByteArray("11.5.5").leftJustified(32, '\0');
    }

    // Registers the dataref with the parsed type and 4 elements, sets either the scalar or the
    // element, then compares the settled read over the catalogue row's full size.
    void readConversions()
    {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, dataRef);
        QFETCH(QByteArray, types);
        QFETCH(int, index);
        QFETCH(double, value);
        QFETCH(QByteArray, expected);
        XpVarBaseMapper mapper;
        XplmHost::addDataRef(dataRef.toStdString(), XplmHost::parseTypes(types.toStdString()), true, 4);
        if (index < 0)
            XplmHost::setScalar(dataRef.toStdString(), value);
        else
            XplmHost::setElement(dataRef.toStdString(), index, value);
        const quint16 id = idOf(name);
        QCOMPARE(textOf(settled(mapper, id), VarCatalog::row(id)->size), expected);
    }

    // Reads that look at several datarefs, and cells that no dataref feeds.
    void compositeAndFixedReads()
    {
        XpVarBaseMapper mapper;
        const char *outer = "sim/cockpit2/radios/indicators/over_outer_marker";
        const char *middle = "sim/cockpit2/radios/indicators/over_middle_marker";
        const char *inner = "sim/cockpit2/radios/indicators/over_inner_marker";
        for (const char *name : {outer, middle, inner})
            addInt(name);
        const quint16 marker = idOf("uni.navigation.marker.status");
        // No marker set reads 0. Outer and middle together read 1. Middle and inner together read
        // 2.
        QCOMPARE(valueOf<quint8>(settled(mapper, marker)), quint8(0));
        XplmHost::setScalar(outer, 1);
        XplmHost::setScalar(middle, 1);
        QCOMPARE(valueOf<quint8>(settled(mapper, marker)), quint8(1));
        XplmHost::setScalar(outer, 0);
        XplmHost::setScalar(inner, 1);
        QCOMPARE(valueOf<quint8>(settled(mapper, marker)), quint8(2));
        // The bank lamp: the annunciator, else the aircraft's own dataref (when it has one).
        const char *annunciator = "sim/cockpit2/annunciators/autopilot_bank_limit";
        addInt(annunciator);
        const quint16 bank = idOf("pelcor.ap.bank.status");
        QCOMPARE(valueOf<quint8>(settled(mapper, bank)), quint8(0));
        // Once the aircraft's own dataref exists and is nonzero, the lamp lights even though the
        // annunciator still reads 0.
        addInt("velmora/c208/pelcor/misc/ap/bank_limit", 4);
        QCOMPARE(valueOf<quint8>(settled(mapper, bank)), quint8(1));
        XplmHost::setScalar(annunciator, 1);
        QCOMPARE(valueOf<quint8>(settled(mapper, bank)), quint8(1));
        // Both COMs selected.
        addInt("sim/cockpit2/radios/actuators/audio_selection_com1", 1);
        addInt("sim/cockpit2/radios/actuators/audio_selection_com2", 0);
        const quint16 both = idOf("uni.navigation.com_both.audio.status");
        QCOMPARE(valueOf<quint8>(settled(mapper, both)), quint8(0));
        XplmHost::setScalar("sim/cockpit2/radios/actuators/audio_selection_com2", 1);
        QCOMPARE(valueOf<quint8>(settled(mapper, both)), quint8(1));
        // Fixed cells, with or without X-Plane data.
        QCOMPARE(valueOf<quint8>(mapper.read(idOf("uni.navigation.adf.available.status"))), quint8(1));
        QCOMPARE(valueOf<quint8>(mapper.read(idOf("uni.navigation.adf.available_stby.status"))), quint8(1));
        QCOMPARE(valueOf<quint8>(mapper.read(idOf("pelcor.audio.tel.status"))), quint8(0));
        QCOMPARE(textOf(mapper.read(idOf("uni.navigation.nav1.station.name.text")), 32), QByteArray(32, '\0'));
        // No frame period (any more): the rate keeps its last value rather than becoming infinite.
        addFloat("sim/time/framerate_period", 0.025);
        const quint16 rate = idOf("uni.simulator.frame_rate.value");
        QCOMPARE(valueOf<float>(settled(mapper, rate)), 40.0f);
        // A period of 0 would make 1/period infinite, so the read keeps the 40 it last had.
        XplmHost::setScalar("sim/time/framerate_period", 0);
        QCOMPARE(valueOf<float>(settled(mapper, rate)), 40.0f);
    }

    // Fixed identity values and the loop-back cells that store exactly what is written.
    void identityAndLoopBack()
    {
        XpVarBaseMapper mapper;
        QCOMPARE(valueOf<quint8>(mapper.read(idOf("uni.simulator.id_manufacturer.value"))), quint8(3));
        QCOMPARE(valueOf<quint8>(mapper.read(idOf("uni.simulator.id_product.value"))), quint8(12));
        QCOMPARE(textOf(mapper.read(idOf("uni.simulator.manufacturer.value")), 32),
                 QByteArray("Laminar Research").leftJustified(32, '\0'));
        QCOMPARE(textOf(mapper.read(idOf("uni.simulator.product.value")), 32),
                 QByteArray("X-Plane 11").leftJustified(32, '\0'));
        QCOMPARE(textOf(mapper.read(idOf("varbase.general.name")), 32),
                 QByteArray("Velmora VarBase").leftJustified(32, '\0'));
        QCOMPARE(valueOf<quint16>(mapper.read(idOf("varbase.general.version"))), quint16(21));
        // 19 characters of date and time, then 13 zero bytes to fill the 32.
        const QByteArray date = textOf(mapper.read(idOf("varbase.general.date")), 32);
        QVERIFY(QDateTime::fromString(QString::fromLatin1(date.left(19)), QStringLiteral("yyyy-MM-dd hh:mm:ss")).isValid());
        QCOMPARE(date.mid(19), QByteArray(13, '\0'));
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}$"))
                    .match(QString::fromLatin1(textOf(mapper.read(idOf("varbase.general.signature")), 32).constData()))
                    .hasMatch());
        // The read is compared with the day taken before it and with the day taken after it, so a
        // midnight between the two does not fail the test.
        const int day = QDate::currentDate().dayOfWeek();
        const int read = valueOf<quint8>(mapper.read(idOf("varbase.general.system.current.day_of_week")));
        QVERIFY(read == day || read == QDate::currentDate().dayOfWeek());
        // Only the century is compared.
        QCOMPARE(valueOf<quint16>(mapper.read(idOf("varbase.general.system.current.year"))) / 100, QDate::currentDate().year() / 100);
        // The loop-back values: zeros first, then exactly what was written.
        QCOMPARE(textOf(mapper.read(idOf("varbase.dummy.data_string")), 64), QByteArray(64, '\0'));
        QVERIFY(put<qint16>(mapper, "varbase.dummy.data_int16", -2));
        // A loop-back value reads back at once, with no flight loop needed.
        QCOMPARE(valueOf<qint16>(mapper.read(idOf("varbase.dummy.data_int16"))), qint16(-2));
        QByteArray structure(48, '\0');
        for (int i = 0; i < 48; ++i)
            structure[i] = char(i * 5 + 1);
        QVERIFY(mapper.write(idOf("varbase.dummy.data_struct"), reinterpret_cast<const quint8 *>(structure.constData())));
        QCOMPARE(textOf(mapper.read(idOf("varbase.dummy.data_struct")), 48), structure);
        QVERIFY(put<quint8>(mapper, "varbase.dummy.lvars.take_snapshot", 1));
        // The write is taken, but the row answers no read.
        QVERIFY(mapper.read(idOf("varbase.dummy.lvars.take_snapshot")) == nullptr);
    }

    // Writes that flip, map or compute what reaches X-Plane.
    void writesIntoDataRefs()
    {
        XpVarBaseMapper mapper;
        const char *power = "sim/cockpit2/switches/avionics_power_on";
        addInt(power, 1);
        // Settles the cached state before writing, because the toggle works from the last value
        // read.
        settled(mapper, idOf("uni.electric.avionics.master.select"));
        // Every write toggles the cached state, a written 0 too; twice before a re-read flips once.
        QVERIFY(put<quint8>(mapper, "uni.electric.avionics.master.select", 0));
        // Both writes toggle the same cached 1, so the pass writes 0 once rather than flipping
        // back to 1.
        QVERIFY(put<quint8>(mapper, "uni.electric.avionics.master.select", 0));
        pass();
        QCOMPARE(scalar(power), 0.0);
        settled(mapper, idOf("uni.electric.avionics.master.select"));
        QVERIFY(put<quint8>(mapper, "uni.electric.avionics.master.select", 0));
        pass();
        QCOMPARE(scalar(power), 1.0);
        // COM both: from COM1 selected, both off; from COM1 off, both on.
        const char *com1 = "sim/cockpit2/radios/actuators/audio_selection_com1";
        const char *com2 = "sim/cockpit2/radios/actuators/audio_selection_com2";
        addInt(com1);
        addInt(com2);
        XplmHost::setScalar(com1, 1);
        XplmHost::setScalar(com2, 0);
        // Refreshes the cached COM1 selection that the push decides from.
        settled(mapper, idOf("uni.navigation.com1.audio.status"));
        QVERIFY(put<quint8>(mapper, "uni.navigation.com_both.audio.push", 1));
        pass();
        QCOMPARE(scalar(com1) + scalar(com2), 0.0);
        settled(mapper, idOf("uni.navigation.com1.audio.status"));
        QVERIFY(put<quint8>(mapper, "uni.navigation.com_both.audio.push", 1));
        pass();
        // From both off, the push turns both on: 1 + 1 = 2.
        QCOMPARE(scalar(com1) + scalar(com2), 2.0);
        // The propeller lever between the governor minimum and the redline.
        addFloat("sim/aircraft/controls/acf_RSC_redline_prp", 270);
        addFloat("sim/aircraft/controls/acf_RSC_mingov_prp", 120);
        XplmHost::addDataRef("sim/flightmodel/engine/ENGN_prop", XplmTypeFloatArray, true, 8);
        const quint16 lever = idOf("uni.engine2.propeller.axis");
        // Settled first so the first lever write resolves and lands in this pass.
        settled(mapper, lever);
        QVERIFY(put(mapper, "uni.engine2.propeller.axis", 0.5f));
        pass();
        double element = -1;
        XplmHost::element("sim/flightmodel/engine/ENGN_prop", 1, &element);
        // The lever maps onto governor minimum to redline: 120 + 0.5 × (270 − 120) = 195, written
        // to element 1 for engine 2.
        QCOMPARE(element, 195.0);
        QCOMPARE(valueOf<float>(settled(mapper, lever)), 0.5f);
        XplmHost::setScalar("sim/aircraft/controls/acf_RSC_redline_prp", 120);
        XplmHost::setElement("sim/flightmodel/engine/ENGN_prop", 1, 150);
        // With the redline set equal to the minimum the range is zero, and the read keeps its last
        // 0.5.
        QCOMPARE(valueOf<float>(settled(mapper, lever)), 0.5f);
        // Clamped axes; the toe-brake override, not the joystick one.
        XplmHost::addDataRef("sim/cockpit2/engine/actuators/throttle_beta_rev_ratio", XplmTypeFloatArray, true, 8);
        addFloat("sim/cockpit2/controls/left_brake_ratio", 0.7);
        addInt("sim/operation/override/override_toe_brakes");
        addInt("sim/operation/override/override_joystick");
        XplmHost::setScalar("sim/operation/override/override_joystick", 0);
        // Two rounds, because the first write to each axis only registers.
        for (int i = 0; i < 2; ++i) {
            QVERIFY(put(mapper, "uni.engine1.throttle.axis", -5.0f));
            QVERIFY(put(mapper, "uni.engine2.throttle.axis", 0.5f));
            QVERIFY(put(mapper, "uni.control.brake.left.axis", -0.3f));
            pass();
        }
        XplmHost::element("sim/cockpit2/engine/actuators/throttle_beta_rev_ratio", 0, &element);
        // -5 is clamped to -2 for engine 1's throttle. 0.5 passes unchanged for engine 2.
        QCOMPARE(element, -2.0);
        XplmHost::element("sim/cockpit2/engine/actuators/throttle_beta_rev_ratio", 1, &element);
        QCOMPARE(element, 0.5);
        // -0.3 is clamped to the brake minimum of 0. Only the toe-brake override is set; the
        // joystick override stays 0.
        QCOMPARE(scalar("sim/cockpit2/controls/left_brake_ratio"), 0.0);
        QCOMPARE(scalar("sim/operation/override/override_toe_brakes"), 1.0);
        QCOMPARE(scalar("sim/operation/override/override_joystick"), 0.0);
        // Parking brake: the byte as a float, reading 1 for anything above 0.
        addFloat("sim/flightmodel/controls/parkbrake");
        settled(mapper, idOf("uni.control.parking_brake.select"));
        QVERIFY(put<quint8>(mapper, "uni.control.parking_brake.select", 2));
        pass();
        QCOMPARE(scalar("sim/flightmodel/controls/parkbrake"), 2.0);
        // The dataref takes the byte's 2.0, and the read reports 1 for anything above 0.
        QCOMPARE(valueOf<quint8>(settled(mapper, idOf("uni.control.parking_brake.select"))), quint8(1));
        // ADF power: the Pelcor panel's 1 is X-Plane's 2; the universal select passes the byte.
        const char *adf = "sim/cockpit2/radios/actuators/adf1_power";
        addInt(adf);
        settled(mapper, idOf("pelcor.adf.power.select"));
        QVERIFY(put<quint8>(mapper, "pelcor.adf.power.select", 1));
        pass();
        // The panel's 1 becomes 2 in X-Plane and reads back as 1. A 3 passes through as 3.
        QCOMPARE(scalar(adf), 2.0);
        QCOMPARE(valueOf<quint8>(settled(mapper, idOf("pelcor.adf.power.select"))), quint8(1));
        QVERIFY(put<quint8>(mapper, "pelcor.adf.power.select", 3));
        pass();
        QCOMPARE(scalar(adf), 3.0);
        QVERIFY(put<quint8>(mapper, "uni.navigation.adf.power.select", 1));
        pass();
        // The universal select passes its byte unchanged.
        QCOMPARE(scalar(adf), 1.0);
    }

    // Each row gives the starting autopilot mode, the push written, and the mode expected after
    // one pass.
    void autopilotMode_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QByteArray>("push");
        QTest::addColumn<int>("after");
        QTest::newRow("active from off") << 0 << QByteArray("uni.navigation.ap.active.push") << 2;
        QTest::newRow("active from director") << 1 << QByteArray("uni.navigation.ap.active.push") << 2;
        QTest::newRow("active from engaged") << 2 << QByteArray("uni.navigation.ap.active.push") << 1;
        // Engaging from 0 or 1 gives 2, from 2 gives 1, and from 5 changes nothing. The director
        // push toggles 0 and 1 and leaves 2 alone. Disconnect gives 0.
        QTest::newRow("active from 5") << 5 << QByteArray("uni.navigation.ap.active.push") << 5;
        QTest::newRow("director from off") << 0 << QByteArray("uni.navigation.ap.flight_director.push") << 1;
        QTest::newRow("director from director") << 1 << QByteArray("uni.navigation.ap.flight_director.push") << 0;
        QTest::newRow("director from engaged") << 2 << QByteArray("uni.navigation.ap.flight_director.push") << 2;
        QTest::newRow("disconnect") << 2 << QByteArray("uni.navigation.ap.disconnect.push") << 0;
    }

    void autopilotMode()
    {
        QFETCH(int, mode);
        QFETCH(QByteArray, push);
        QFETCH(int, after);
        XpVarBaseMapper mapper;
        const char *autopilot = "sim/cockpit/autopilot/autopilot_mode";
        addInt(autopilot, mode);
        // Settles the status read so the push decides from the current mode.
        settled(mapper, idOf("uni.navigation.ap.active.status"));
        QVERIFY(put<quint8>(mapper, push.constData(), 1));
        pass();
        QCOMPARE(scalar(autopilot), double(after));
    }

    // Encoders and pushes that become commands, the altitude knob's ring state, push-back, and
    // state kept only in the plug-in.
    void commandsAndState()
    {
        XpVarBaseMapper mapper;
        for (const char *name : {"sim/radios/stby_com2_fine_down", "sim/radios/stby_nav1_coarse_up",
                                 "sim/autopilot/vertical_speed_down", "sim/radios/com1_standy_flip",
                                 "sim/ground_ops/pushback_right", "sim/ground_ops/pushback_stop",
                                 "sim/GPS/pelcorn3_alt_inner_up", "sim/GPS/pelcorn3_alt_outer_up",
                                 "sim/GPS/Pelcor_display_reversion", "sim/operation/quit"})
            XplmHost::addCommand(name);
        // -3 on this knob runs the fine-down command three times. +2 on the nav knob below runs
        // coarse-up twice.
        QVERIFY(put<qint16>(mapper, "uni.navigation.com2.knob.outer.encoder", -3));
        QVERIFY(put<qint16>(mapper, "uni.navigation.nav1.knob.inner.encoder", 2));
        QVERIFY(put<qint16>(mapper, "uni.navigation.ap.vertical_hold.encoder", -1));
        // A knob push runs its flip command even when the written value is 0.
        QVERIFY(put<quint8>(mapper, "uni.navigation.com1.knob.push", 0));
        QVERIFY(put<quint8>(mapper, "pelcor.audio.display_backup.push", 1));
        // The altitude knob: inner ring, outer after one push, inner after two.
        QVERIFY(put<qint16>(mapper, "pelcor.ap.alt_knob.encoder", 1));
        QVERIFY(put<quint8>(mapper, "pelcor.ap.alt_knob.push", 1));
        QVERIFY(put<qint16>(mapper, "pelcor.ap.alt_knob.encoder", 1));
        QVERIFY(put<quint8>(mapper, "pelcor.ap.alt_knob.push", 1));
        QVERIFY(put<qint16>(mapper, "pelcor.ap.alt_knob.encoder", 1));
        // Push-back: 3 right, 7 nothing; both read back.
        QVERIFY(put<quint8>(mapper, "uni.instructor.push_back.value", 3));
        QCOMPARE(valueOf<quint8>(mapper.read(idOf("uni.instructor.push_back.value"))), quint8(3));
        QVERIFY(put<quint8>(mapper, "uni.instructor.push_back.value", 7));
        QCOMPARE(valueOf<quint8>(mapper.read(idOf("uni.instructor.push_back.value"))), quint8(7));
        pass();
        QCOMPARE(command("sim/radios/stby_com2_fine_down").onces, 3L);
        QCOMPARE(command("sim/radios/stby_nav1_coarse_up").onces, 2L);
        QCOMPARE(command("sim/autopilot/vertical_speed_down").onces, 1L);
        QCOMPARE(command("sim/radios/com1_standy_flip").onces, 1L);
        QCOMPARE(command("sim/GPS/Pelcor_display_reversion").onces, 1L);
        QCOMPARE(command("sim/GPS/pelcorn3_alt_inner_up").onces, 2L);
        QCOMPARE(command("sim/GPS/pelcorn3_alt_outer_up").onces, 1L);
        QCOMPARE(command("sim/ground_ops/pushback_right").onces, 1L);
        QCOMPARE(command("sim/ground_ops/pushback_stop").onces, 0L);
        // The transfer flag and the latched selects stay in the plug-in.
        const quint16 xfr = idOf("pelcor.ap.xfr.status");
        QCOMPARE(valueOf<quint8>(mapper.read(xfr)), quint8(0));
        // The flag changes in the plug-in with each push, reading 0, then 1, then 0, with no pass
        // in between.
        QVERIFY(put<quint8>(mapper, "pelcor.ap.xfr.push", 1));
        QCOMPARE(valueOf<quint8>(mapper.read(xfr)), quint8(1));
        QVERIFY(put<quint8>(mapper, "pelcor.ap.xfr.push", 0));
        QCOMPARE(valueOf<quint8>(mapper.read(xfr)), quint8(0));
        XplmHost::clearCallLog();
        QVERIFY(put<quint8>(mapper, "uni.avionics.rmi_pilot.switch_left.select", 1));
        QVERIFY(put<quint8>(mapper, "uni.navigation.transponder.select", 9));
        pass();
        // Latched selects make no XPLMSetData call, yet read back the written 1 and 9.
        QVERIFY(calls().filter(QStringLiteral("XPLMSetData")).isEmpty());
        QCOMPARE(valueOf<quint8>(mapper.read(idOf("uni.avionics.rmi_pilot.switch_left.select"))), quint8(1));
        QCOMPARE(valueOf<quint8>(mapper.read(idOf("uni.navigation.transponder.select"))), quint8(9));
        // The course knob of either Pelcor autopilot ring is the pilot's course.
        const qint32 before = XpDataRefs::Manager::instance()->dials().courseSteps;
        QVERIFY(put<qint16>(mapper, "pelcor.ap.crs2.knob.encoder", 5));
        QVERIFY(put<qint16>(mapper, "pelcor.ap.crs1.knob.encoder", 5));
        QCOMPARE(XpDataRefs::Manager::instance()->dials().courseSteps, before + 10);
        pass();
    }

    // The action bytes: every client sees what was asked; the scenery byte acts.
    void actionBytes()
    {
        XpVarBaseMapper mapper;
        // Collects the five bytes in the order all, gauges, instructor, scenery, service.
        const auto bytes = [&] {
            QByteArray all;
            for (const char *name : {"all", "gauges", "instructor", "scenery", "service"})
                all += char(valueOf<quint8>(mapper.read(
                    idOf(qPrintable(QStringLiteral("uni.system.general.action.%1.value").arg(name))))));
            return all;
        };
        XplmHost::addCommand("sim/operation/quit");
        const long quits = command("sim/operation/quit").onces;
        QVERIFY(put<quint8>(mapper, "uni.system.general.action.scenery.value", 1));
        pass();
        QCOMPARE(command("sim/operation/quit").onces, quits + 1);
        // Only the scenery byte is 1, and quit ran once.
        QCOMPARE(bytes(), QByteArray("\0\0\0\x01\0", 5));
        QVERIFY(put<quint8>(mapper, "uni.system.general.action.gauges.value", 1));
        QVERIFY(put<quint8>(mapper, "uni.system.general.action.all.value", 0));
        QVERIFY(put<quint8>(mapper, "uni.system.general.action.service.value", 3));
        QVERIFY(put<quint8>(mapper, "uni.system.general.action.scenery.value", 7));
        pass();
        // The gauges 1 does not survive the later all-0 write. Service 3 and scenery 7 follow it.
        // A second nonzero scenery byte does not run quit again.
        QCOMPARE(bytes(), QByteArray("\0\0\0\x07\x03", 5));
        QCOMPARE(command("sim/operation/quit").onces, quits + 1);
        // No power action has been recorded by this point.
        QVERIFY(PowerActions::recorded().isEmpty());
        // A restart asked from a thread that ends at once never happens.
        QThread *thread = QThread::create([&] { put<quint8>(mapper, "uni.system.general.action.all.value", 2); });
        thread->start();
        QVERIFY(thread->wait(5000));
        delete thread;
        // Writing 2 to the all byte sets all five bytes. Because the thread ended at once, nothing
        // is recorded; the final check below expects exactly one record.
        QCOMPARE(bytes(), QByteArray("\x02\x02\x02\x02\x02", 5));
        // A client that keeps asking keeps at most one object on its connection.
        ConnectionThread asking([&] {
            for (int i = 0; i < 50; ++i)
                put<quint8>(mapper, i % 2 ? "uni.system.general.action.all.value" : "uni.system.general.action.scenery.value",
                            quint8(2 + i % 2));
        });
        asking.start();
        QVERIFY(asking.wait(5000));
        // After 50 requests at most one connection is left on the thread's finished signal.
        QVERIFY2(asking.waitingForTheEnd <= 1, qPrintable(QString::number(asking.waitingForTheEnd)));
        QCOMPARE(bytes(), QByteArray("\x03\x03\x03\x03\x03", 5));
        // From a thread that keeps running, 3000 ms later.
        QElapsedTimer clock;
        clock.start();
        QVERIFY(put<quint8>(mapper, "uni.system.general.action.scenery.value", 3));
        // Polls the event loop for up to 15 s until exactly one power action is recorded.
        QTRY_COMPARE_WITH_TIMEOUT(PowerActions::recorded().size(), 1, 15000);
        // A timer this long may fire up to 5% early (Qt's coarse timers).
        QVERIFY(clock.elapsed() >= 2800);
        // The recorded action is Shutdown.
        QCOMPARE(PowerActions::recorded().first().kind, quint16(PowerActions::Shutdown));
    }

    // Records go to the instructor manager; the state record takes no write.
    void instructorRecords()
    {
        // Only byte 11 of the simulation record is compared; it must read 1.
        XpVarBaseMapper mapper;
        const quint16 simulation = idOf("uni.instructor.simulation.data");
        QByteArray expected(12, '\0');
        expected[11] = 1;
        QCOMPARE(textOf(mapper.read(simulation), 12).mid(11), expected.mid(11));
        QVERIFY(mapper.read(idOf("uni.instructor.state.data")));
        // The state record answers reads but refuses writes. The simulation record takes them.
        QVERIFY(!mapper.write(idOf("uni.instructor.state.data"), reinterpret_cast<const quint8 *>(expected.constData())));
        QVERIFY(mapper.write(simulation, reinterpret_cast<const quint8 *>(expected.constData())));
    }

    // Every id read and written with zeros: each answers as its binding and the
    // support column say, nothing crashes and no X-Plane call leaves this thread.
    void catalogueSweep()
    {
        XpVarBaseMapper mapper;
        for (int id = 0; id <= VarCatalog::Count; ++id) {
            const VarSupportRow *support = VarCatalog::support(VarPlugin::XPlane, id);
            // 256 zero bytes, large enough for any row's write.
            const quint8 zeros[256] = {};
            const bool read = mapper.read(quint16(id)) != nullptr;
            const bool written = mapper.write(quint16(id), zeros);
            QCOMPARE(read, support && support->readable);
            QCOMPARE(written, support && support->writable);
            // A pass every 100 ids drains the queued work. The two passes at the end flush the
            // rest before cleanup checks for off-thread calls.
            if (id % 100 == 0)
                pass();
        }
        pass(2);
    }
};

// Runs the tests without a GUI. The event loop is still there for QTRY waits and for the threads'
// finished signals.
QTEST_GUILESS_MAIN(TstXpMapper)
#include "tst_xpmapper.moc"
