/*
 * Builds the list of script-channel command names once, on first use, indexed by row number, and
 * answers each row's name and whether it is read or written. Each group in order adds prefix plus
 * item; a pairs group adds a ".status" row and then a ".push" row for each item. The two bound
 * rows enclose all of this. kind() rests on that expansion: a row ending in ".status" is readable
 * and any other row inside the bounds is writable. Reordering groups or items therefore renumbers
 * every later command.
 */
#include "plugin/simconnect/FsSimConnectFsscriptTable.h"

#include <QByteArray>
#include <QList>

#include <cstring>
#include <initializer_list>

namespace FsSimConnect {

namespace {

// The panels in row order: each group puts its prefix before its suffixes; a
// "pairs" group gives every key a ".status" row and then a ".push" row.
struct Group {
    const char *prefix;
    bool pairs;
    std::initializer_list<const char *> items;
};

const std::initializer_list<const char *> displaySuffixes = {
    "nav.knob.volume.encoder", "nav.switch.push", "nav.knob.large.encoder", "nav.knob.small.encoder",
    "nav.knob.push", "com.knob.volume.encoder", "com.switch.event_short.push", "com.switch.event_long.push",
    "com.knob.large.encoder", "com.knob.small.encoder", "com.knob.push", "baro.knob.large.encoder",
    "joystick.up.push", "joystick.down.push", "joystick.left.push", "joystick.right.push", "joystick.center.push",
    "joystick.knob.encoder", "fms.direct_to.push", "fms.fpl.push", "fms.clr_short.push", "fms.clr_long.push",
    "fms.menu.push", "fms.proc.push", "fms.ent.push", "fms.knob.large.encoder", "fms.knob.small.encoder",
    "fms.knob.push", "softkey1.push", "softkey2.push", "softkey3.push", "softkey4.push", "softkey5.push",
    "softkey6.push", "softkey7.push", "softkey8.push", "softkey9.push", "softkey10.push", "softkey11.push",
    "softkey12.push"};

const std::initializer_list<const char *> gpsSuffixes = {
    "com_swap.push", "com_volume.encoder", "nav_swap.push", "nav_volume.encoder", "com_nav.toggle.push",
    "com_nav.coarse.encoder", "com_nav.fine.encoder", "cdi.push", "obs.push", "msg.push", "fpl.push", "proc.push",
    "zoom_in.push", "zoom_out.push", "direct_to.push", "menu.push", "clear.push", "enter.push", "cursor.push",
    "cursor.group.encoder", "cursor.page.encoder"};

const std::initializer_list<const char *> dravelSuffixes = {
    "com_swap.push", "com_volume.encoder", "nav_swap.push", "nav_volume.encoder", "com_nav.toggle.push",
    "com_nav.coarse.encoder", "com_nav.fine.encoder", "cdi.push", "obs.push", "msg.push", "fpl.push", "vnav.push",
    "proc.push", "zoom_in.push", "zoom_out.push", "direct_to.push", "menu.push", "clear.push", "enter.push",
    "cursor.push", "cursor.group.encoder", "cursor.page.encoder"};

const std::initializer_list<const char *> sornetSuffixes = {
    "volume.encoder", "volume.push", "home.event", "direct_to.push", "knob_large.encoder", "knob_small.encoder",
    "knob.push"};

// Row count traced: 1 + 24 (12 pairs) + 2 + 4 (2 pairs) + 3 + 40 + 40 + 42 (21 pairs) + 3 + 40 +
// 21 + 22 + 7 + 7 + 13 + 1 = 270. So row 1 is "pelcor.ap.hdg.status", row 2 is
// "pelcor.ap.hdg.push" and row 269 is "base.end".
const Group groups[] = {
    {"pelcor.ap.", true, {"hdg", "apr", "nav", "bc", "fd", "bank", "xfr", "ap", "yd", "alt", "vs", "vnv"}},
    {"pelcor.ap.", false, {"nose_dn.push", "nose_up.push"}},
    {"pelcor.ap.", true, {"flc", "spd"}},
    {"pelcor.ap.", false, {"alt.knob.large.encoder", "alt.knob.small.encoder", "alt.knob.push"}},
    {"pelcor.pfd1.", false, displaySuffixes},
    {"pelcor.pfd2.", false, displaySuffixes},
    {"pelcor.audio.", true, {"com_mic1", "com_mic2", "com_mic3", "com_swap1_2", "pa", "mkr_mute", "dme", "adf",
                             "aux", "man_sq", "isolate_pilot", "mic1", "mic2", "mic3", "tel", "spkr", "hi_sens",
                             "nav1", "nav2", "play", "isolate_copilot"}},
    {"pelcor.audio.", false, {"pass.knob.copilot.encoder", "pass.knob.pilot.encoder", "display_backup.push"}},
    {"pelcor.mfd.", false, displaySuffixes},
    {"halvek.", false, gpsSuffixes},
    {"dravel.", false, dravelSuffixes},
    {"sornet.u1.", false, sornetSuffixes},
    {"sornet.u2.", false, sornetSuffixes},
    {"orsolt.", false, {"ap.push", "fd.select", "at.push", "lnav.push", "vnav.push", "flch.push", "hdg_encoder.push",
                        "hdg_hold.push", "vs.push", "alt_encoder.push", "alt_hold.push", "loc.push", "app.push"}},
};

struct Rows {
    QList<QByteArray> names;
    Rows()
    {
        names.append("base.begin");
        // Groups are walked in array order and items in list order; that order alone fixes every
        // command number.
        for (const Group &g : groups) {
            for (const char *item : g.items) {
                const QByteArray base = QByteArray(g.prefix) + item;
                // A pair always yields ".status" before ".push", so the readable row of a key is
                // odd-numbered within the first ap group and its writable row follows it.
                if (g.pairs)
                    names << base + ".status" << base + ".push";
                else
                    names << base;
            }
        }
        names.append("base.end");
        // Q_ASSERT is active only in debug builds, where it catches a group edit that changes the
        // row count without changing RowCount.
        Q_ASSERT(names.size() == FsscriptTable::RowCount);
    }
};

const Rows &rows()
{
    // A function-local static is constructed once, on the first call to name() or kind(), and
    // C++11 makes that construction thread-safe.
    static const Rows table;
    return table;
}

} // namespace

const char *FsscriptTable::name(int row)
{
    // Negative rows and rows from 270 on return an empty string rather than null, so the result
    // can be printed without a check.
    return row >= 0 && row < rows().names.size() ? rows().names.at(row).constData() : "";
}

FsscriptTable::Kind FsscriptTable::kind(int row)
{
    // The bound rows 0 and 269, and anything outside them, are Bound, so isReadable and isWritable
    // are both false for them.
    if (row < First || row > Last)
        return Bound;
    // For example, row 1 "pelcor.ap.hdg.status" is Readable and row 2 "pelcor.ap.hdg.push" is
    // Writable. No row is ever given Both here.
    return rows().names.at(row).endsWith(".status") ? Readable : Writable;
}

} // namespace FsSimConnect
