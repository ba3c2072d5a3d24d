/*
 * Names the script channel's command numbers and plays the module's side of that channel. A
 * command number is an index into one name table that is built on first use. commandName, command
 * and isStatus all read that table and accept only 1 to 268, so the first and last entries act as
 * bounds. request decodes a little-endian record and logs it. When autoAnswer is on and the
 * command is a status one, request returns answer's record, which carries the value stored by
 * setStatus.
 */
#include "emulators/simulator/SimScriptModule.h"

#include <QtEndian>

namespace {

// Command names by number, built from the panel layouts the module serves.
QStringList buildNames()
{
    // The order of appends is the numbering. Index 0 is base.begin, so the first pair gives 1 =
    // pelcor.ap.hdg.status and 2 = pelcor.ap.hdg.push. Inserting or moving any name shifts every
    // later number.
    QStringList n{QStringLiteral("base.begin")};
    // Each key takes two consecutive numbers, .status first and then .push.
    const auto pairs = [&n](const QString &prefix, const QStringList &keys) {
        for (const QString &k : keys) {
            n << prefix + k + QStringLiteral(".status") << prefix + k + QStringLiteral(".push");
        }
    };
    const auto add = [&n](const QString &prefix, const QStringList &suffixes) {
        for (const QString &s : suffixes)
            n << prefix + s;
    };
    pairs(QStringLiteral("pelcor.ap."), {"hdg", "apr", "nav", "bc", "fd", "bank", "xfr", "ap", "yd", "alt", "vs", "vnv"});
    add(QStringLiteral("pelcor.ap."), {"nose_dn.push", "nose_up.push"});
    pairs(QStringLiteral("pelcor.ap."), {"flc", "spd"});
    add(QStringLiteral("pelcor.ap."), {"alt.knob.large.encoder", "alt.knob.small.encoder", "alt.knob.push"});

    QStringList display{"nav.knob.volume.encoder", "nav.switch.push", "nav.knob.large.encoder",
                        "nav.knob.small.encoder", "nav.knob.push", "com.knob.volume.encoder",
                        "com.switch.event_short.push", "com.switch.event_long.push", "com.knob.large.encoder",
                        "com.knob.small.encoder", "com.knob.push", "baro.knob.large.encoder",
                        "joystick.up.push", "joystick.down.push", "joystick.left.push", "joystick.right.push",
                        "joystick.center.push", "joystick.knob.encoder", "fms.direct_to.push", "fms.fpl.push",
                        "fms.clr_short.push", "fms.clr_long.push", "fms.menu.push", "fms.proc.push",
                        "fms.ent.push", "fms.knob.large.encoder", "fms.knob.small.encoder", "fms.knob.push"};
    // The 28 named controls plus 12 softkeys make 40 names per display, and the same list serves
    // pfd1, pfd2 and mfd.
    for (int i = 1; i <= 12; ++i)
        display << QStringLiteral("softkey%1.push").arg(i);
    add(QStringLiteral("pelcor.pfd1."), display);
    add(QStringLiteral("pelcor.pfd2."), display);
    pairs(QStringLiteral("pelcor.audio."), {"com_mic1", "com_mic2", "com_mic3", "com_swap1_2", "pa", "mkr_mute",
                                            "dme", "adf", "aux", "man_sq", "isolate_pilot", "mic1", "mic2",
                                            "mic3", "tel", "spkr", "hi_sens", "nav1", "nav2", "play",
                                            "isolate_copilot"});
    add(QStringLiteral("pelcor.audio."), {"pass.knob.copilot.encoder", "pass.knob.pilot.encoder", "display_backup.push"});
    add(QStringLiteral("pelcor.mfd."), display);

    QStringList gps{"com_swap.push", "com_volume.encoder", "nav_swap.push", "nav_volume.encoder",
                    "com_nav.toggle.push", "com_nav.coarse.encoder", "com_nav.fine.encoder", "cdi.push",
                    "obs.push", "msg.push", "fpl.push", "proc.push", "zoom_in.push", "zoom_out.push",
                    "direct_to.push", "menu.push", "clear.push", "enter.push", "cursor.push",
                    "cursor.group.encoder", "cursor.page.encoder"};
    add(QStringLiteral("halvek."), gps);
    // The dravel list is the halvek list with vnav.push placed right after fpl.push, so it has 22
    // names against 21.
    gps.insert(gps.indexOf(QStringLiteral("fpl.push")) + 1, QStringLiteral("vnav.push"));
    add(QStringLiteral("dravel."), gps);
    const QStringList unit{"volume.encoder", "volume.push", "home.event", "direct_to.push",
                           "knob_large.encoder", "knob_small.encoder", "knob.push"};
    add(QStringLiteral("sornet.u1."), unit);
    add(QStringLiteral("sornet.u2."), unit);
    add(QStringLiteral("orsolt."), {"ap.push", "fd.select", "at.push", "lnav.push", "vnav.push", "flch.push",
                                    "hdg_encoder.push", "hdg_hold.push", "vs.push", "alt_encoder.push",
                                    "alt_hold.push", "loc.push", "app.push"});
    n << QStringLiteral("base.end");
    // This ties the table to 270 entries: 268 commands between base.begin and base.end. Only
    // builds that keep Q_ASSERT check it.
    Q_ASSERT(n.size() == 270);
    return n;
}

const QStringList &names()
{
    // The function-local static is built once, on the first call, and is then shared by every
    // lookup.
    static const QStringList table = buildNames();
    return table;
}

} // namespace

SimScriptModule::SimScriptModule() = default;

QString SimScriptModule::commandName(int command)
{
    // Outside 1..268 the result is empty, so index 0 (base.begin) and index 269 (base.end) never
    // get a name.
    return command >= 1 && command <= 268 ? names().at(command) : QString();
}

int SimScriptModule::command(const QString &nameOrNumber)
{
    bool ok = false;
    const int number = nameOrNumber.toInt(&ok);
    // Text that parses as a number is taken as a number, never as a name. For example "2" gives 2,
    // while "0" and "269" give 0.
    if (ok)
        return number >= 1 && number <= 268 ? number : 0;
    // Names are trimmed and then matched exactly. "base.end" is found at 269 but is still refused
    // by the range check.
    const int index = names().indexOf(nameOrNumber.trimmed());
    return index >= 1 && index <= 268 ? index : 0;
}

bool SimScriptModule::isStatus(int command)
{
    // For example command 1 gives true and command 2 gives false. Out-of-range numbers give false
    // because their name is empty.
    return commandName(command).endsWith(QLatin1String(".status"));
}

QByteArray SimScriptModule::request(const QByteArray &record)
{
    // A short record is ignored without a log entry. Only bytes 0–5 are read, so the result field
    // of a request plays no part.
    if (record.size() < kRecordSize)
        return {};
    const auto *p = reinterpret_cast<const uchar *>(record.constData());
    const int cmd = qFromLittleEndian<quint16>(p);
    const qint32 value = qFromLittleEndian<qint32>(p + 2);
    const QString name = commandName(cmd);
    // A log line looks like "1 pelcor.ap.hdg.status 0". A number with no name is logged with "?".
    m_log << QStringLiteral("%1 %2 %3").arg(cmd).arg(name.isEmpty() ? QStringLiteral("?") : name).arg(value);
    return autoAnswer && isStatus(cmd) ? answer(cmd) : QByteArray();
}

QByteArray SimScriptModule::answer(int command) const
{
    // The value field (bytes 2–5) stays zero. The stored status goes in the result field at offset
    // 6, and a command never given a status answers 0.
    QByteArray rec(kRecordSize, '\0');
    auto *p = reinterpret_cast<uchar *>(rec.data());
    qToLittleEndian<quint16>(quint16(command), p);
    qToLittleEndian<quint32>(m_status.value(command, 0), p + 6);
    return rec;
}
