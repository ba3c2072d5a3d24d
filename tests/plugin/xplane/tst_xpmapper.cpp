// The catalogue translation against the host stand-in's world, in one
// process: the binding tables against the catalogue, the dispatch bounds, and
// each control kind carried into X-Plane by the next flight loop.
#include "XpWorld.h"
#include "plugin/xplane/XpVarBaseMapper.h"
#include "service/core/VarCatalog.h"

#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <cmath>
#include <cstring>

namespace {

using namespace XpWorld;

quint16 idOf(const char *name)
{
    const int id = VarCatalog::find(name);
    if (id < 0)
        qFatal("no catalogue row %s", name);
    return quint16(id);
}

template <typename T>
bool put(XpVarBaseMapper &mapper, const char *name, T value)
{
    quint8 bytes[8] = {};
    std::memcpy(bytes, &value, sizeof value);
    return mapper.write(idOf(name), bytes);
}

float floatAt(const quint8 *bytes)
{
    float value = -1;
    if (bytes)
        std::memcpy(&value, bytes, sizeof value);
    return value;
}

// How many bytes of the written value a handler reads.
int widthOf(XpWrite write)
{
    switch (write) {
    case XpWrite::Refused: case XpWrite::Accept: case XpWrite::Once: case XpWrite::HeadingSync:
    case XpWrite::CourseSync: case XpWrite::CopilotCourseSync:
        return 0;
    case XpWrite::Press: case XpWrite::Held:
        return 1;
    case XpWrite::Steps: case XpWrite::HeadingSteps: case XpWrite::CourseSteps: case XpWrite::CopilotCourseSteps:
    case XpWrite::AltitudeSteps:
        return 2;
    case XpWrite::Axis:
        return 4;
    }
    return 64;
}

bool usesCommands(XpWrite write)
{
    return write == XpWrite::Once || write == XpWrite::Press || write == XpWrite::Held || write == XpWrite::Steps;
}

} // namespace

class TstXpMapper : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { XplmHost::setHostThread(); }
    void cleanup() { QCOMPARE(XplmHost::offThreadCalls(), 0L); }

    void tablesMatchTheCatalogue()
    {
        XpVarBaseMapper mapper;
        QSet<int> groups;
        for (const XpGroupTable &table : xpBindingTables()) {
            QVERIFY2(!groups.contains(table.group), "group listed twice");
            groups.insert(table.group);
            const XpBindingGroup *group = mapper.group(table.group);
            QVERIFY(group);
            QSet<int> seen;
            for (const XpBinding &row : table.rows) {
                const int id = row.id + (table.relative ? group->firstId() : 0);
                const VarCatalogRow *entry = VarCatalog::row(id);
                QVERIFY2(entry && int(entry->group) == table.group, qPrintable(QString::number(id)));
                QVERIFY2(!seen.contains(id), "id listed twice");
                seen.insert(id);
                QCOMPARE(group->binding(quint16(id)), &row);
                const bool readable = entry->access == VarAccess::Read || entry->access == VarAccess::ReadWrite;
                const bool writable = entry->access == VarAccess::Write || entry->access == VarAccess::ReadWrite;
                QVERIFY2(row.read == XpRead::None || readable, entry->name);
                QVERIFY2(row.write == XpWrite::Refused || writable, entry->name);
                QVERIFY2(entry->size >= widthOf(row.write), entry->name);
                QVERIFY(!usesCommands(row.write) || row.command);
                QVERIFY(row.write != XpWrite::Steps || row.command2);
                QVERIFY(row.read != XpRead::Float || (row.dataRef && entry->type == VarType::Float));
                QVERIFY(row.write != XpWrite::Axis || (row.dataRef && row.minimum < row.maximum));
                // What the plug-in serves is what its support column says.
                const VarSupportRow *support = VarCatalog::support(VarPlugin::XPlane, id);
                QCOMPARE(support->readable, quint8(row.read != XpRead::None));
                QCOMPARE(support->writable, quint8(row.write != XpWrite::Refused));
            }
        }
        // Every group of the blocks VarBase to System has its object.
        for (const VarCatalogRow &row : VarCatalog::rows())
            if (row.block >= VarBlock::VarBase && row.block <= VarBlock::System)
                QVERIFY2(groups.contains(int(row.group)), row.name);
    }

    void dispatchBounds()
    {
        XpVarBaseMapper mapper;
        const quint8 value[8] = {1};
        for (int id : {0, 806, 807, 1000, 65535}) {
            QVERIFY(mapper.read(quint16(id)) == nullptr);
            QVERIFY(!mapper.write(quint16(id), value));
        }
        // A catalogue row without a binding yet: no value, write not taken.
        QVERIFY(mapper.read(idOf("varbase.general.name")) == nullptr);
        QVERIFY(!mapper.write(idOf("uni.control.aileron_trim.axis"), value));
        // Write-only kinds have no value; a read-only variable takes no write.
        for (const char *name : {"pelcor.pfd1.softkey1.push", "dravel.u1.msg.event", "sornet.u1.volume.encoder"})
            QVERIFY(mapper.read(idOf(name)) == nullptr);
        const int before = XpCommands::Manager::instance()->lastIndex();
        QVERIFY(!put(mapper, "uni.avionics.heading_bug.degrees", 1.0f));
        QCOMPARE(XpDataRefs::Manager::instance()->dials().pending, quint8(0));
        QCOMPARE(XpCommands::Manager::instance()->lastIndex(), before);
    }

    void pushesEventsAndEncoders()
    {
        XpVarBaseMapper mapper;
        for (const char *name : {"sim/GPS/pelcorn1_softkey7", "sim/GPS/pelcorn3_com_ff", "sim/GPS/pelcorn2_fms_outer_down",
                                 "sim/GPS/pelcorn2_fms_outer_up", "sim/GPS/g430n1_coarse_down", "sim/GPS/g430n2_clr",
                                 "sim/GPS/g430n1_msg", "RXP/GTN/FMS_INNER_CW_1", "sim/systems/yaw_damper_toggle"})
            XplmHost::addCommand(name);
        // A push executes once per write, whatever the value; two writes, two executions.
        QVERIFY(put<quint8>(mapper, "pelcor.pfd1.softkey7.push", 0));
        QVERIFY(put<quint8>(mapper, "pelcor.pfd1.softkey7.push", 1));
        // A Pelcor event executes at 1 only.
        for (quint8 value : {quint8(1), quint8(3), quint8(0), quint8(2)})
            QVERIFY(put(mapper, "pelcor.mfd.com.switch.event", value));
        // Encoders: negative steps the second command, positive the first, 0 nothing.
        QVERIFY(put<qint16>(mapper, "pelcor.pfd2.fms.knob.large.encoder", -2));
        QVERIFY(put<qint16>(mapper, "pelcor.pfd2.fms.knob.large.encoder", 0));
        QVERIFY(put<qint16>(mapper, "dravel.u1.com_nav.coarse.encoder", -4));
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

    void heldKeysBeginAndEnd()
    {
        XpVarBaseMapper mapper;
        // Pressed and released between two flight loops: begin and end in the same one.
        QVERIFY(put<quint8>(mapper, "dravel.u2.clear.event", 1));
        QVERIFY(put<quint8>(mapper, "dravel.u2.clear.event", 3));
        XplmHost::clearCallLog();
        pass();
        QCOMPARE(calls().filter(QRegularExpression(QStringLiteral("(Begin|End) sim/GPS/g430n2_clr"))),
                 (QStringList{"XPLMCommandBegin sim/GPS/g430n2_clr", "XPLMCommandEnd sim/GPS/g430n2_clr"}));
        // Held over flight loops; 0 and 2 do nothing.
        QVERIFY(put<quint8>(mapper, "dravel.u1.msg.event", 1));
        pass(2);
        QVERIFY(command("sim/GPS/g430n1_msg").held);
        QVERIFY(put<quint8>(mapper, "dravel.u1.msg.event", 2));
        QVERIFY(put<quint8>(mapper, "dravel.u1.msg.event", 0));
        pass();
        QVERIFY(command("sim/GPS/g430n1_msg").held);
        QVERIFY(put<quint8>(mapper, "dravel.u1.msg.event", 3));
        pass();
        QCOMPARE(command("sim/GPS/g430n1_msg").begins, 1L);
        QCOMPARE(command("sim/GPS/g430n1_msg").ends, 1L);
        // A navigator add-on X-Plane does not have: taken, kept pending.
        QVERIFY(put<quint8>(mapper, "sornet.u2.home.event", 1));
        pass();
        QCOMPARE(command("RXP/GTN/HOME_2").finds, 1L);
        XplmHost::addCommand("RXP/GTN/HOME_2");
        pass();
        QVERIFY(command("RXP/GTN/HOME_2").held);
    }

    // A dataref nobody registered before answers 0 on its first two reads.
    void readsFollowTheFlightLoop()
    {
        XpVarBaseMapper mapper;
        XplmHost::addDataRef("sim/cockpit/autopilot/heading_mag", XplmTypeFloat, false);
        XplmHost::setScalar("sim/cockpit/autopilot/heading_mag", 271.5);
        const quint16 id = idOf("uni.avionics.heading_bug.degrees");
        QCOMPARE(floatAt(mapper.read(id)), 0.0f);
        pass();
        QCOMPARE(floatAt(mapper.read(id)), 0.0f);
        pass();
        QCOMPARE(floatAt(mapper.read(id)), 271.5f);
    }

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
        QVERIFY(put<qint16>(mapper, "pelcor.pfd1.crs.knob.small.encoder", -5));
        QVERIFY(put<qint16>(mapper, "uni.navigation.nav1.obs.encoder", -6));
        QVERIFY(put<qint16>(mapper, "uni.navigation.nav2.obs.encoder", 20));
        QVERIFY(put<qint16>(mapper, "uni.navigation.ap.altitude_lock.encoder", -200));
        pass();
        QCOMPARE(scalar(heading), 3.0);
        QCOMPARE(scalar(course), 359.0);
        QCOMPARE(scalar(copilot), 30.0);
        QCOMPARE(scalar(altitude), 0.0);
        const long syncs = command("sim/autopilot/heading_sync").onces;
        XplmHost::addCommand("sim/autopilot/heading_sync");
        XplmHost::addCommand("sim/radios/obs_HSI_direct");
        XplmHost::addCommand("sim/radios/copilot_obs_HSI_direct");
        QVERIFY(put<quint8>(mapper, "uni.avionics.heading_bug.reset.push", 1));
        QVERIFY(put<quint8>(mapper, "pelcor.pfd2.hdg.knob.push", 1));
        QVERIFY(put<quint8>(mapper, "uni.navigation.nav1.obs.current.push", 1));
        QVERIFY(put<quint8>(mapper, "uni.navigation.nav2.obs.current.push", 1));
        pass();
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
        pass();
        QCOMPARE(scalar(pitch), 0.0);
        QVERIFY(put(mapper, "uni.control.elevator.axis", 1.7f));
        QVERIFY(put(mapper, "uni.control.brake.left.axis", 1.5f));
        pass();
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
        QCOMPARE(after.reads, before.reads + 3);
        // Not a number: the axis stays where it is.
        QVERIFY(put(mapper, "uni.control.elevator.axis", std::nanf("")));
        QVERIFY(put(mapper, "uni.control.elevator.axis", -INFINITY));
        pass();
        QCOMPARE(scalar(pitch), 1.0);
        QCOMPARE(floatAt(mapper.read(idOf("uni.control.elevator.axis"))), 0.0f);
        pass();
        QCOMPARE(floatAt(mapper.read(idOf("uni.control.elevator.axis"))), 1.0f);
    }
};

QTEST_GUILESS_MAIN(TstXpMapper)
#include "tst_xpmapper.moc"
