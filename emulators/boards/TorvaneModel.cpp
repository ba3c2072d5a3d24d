/*
 * Emulates the Torvane panel using four tables. Switch and key bit fields and knob step bytes
 * build the input report. Display fields and lamp bits are decoded from the two written frames.
 * m_levels holds the switch bits, and m_steps collects knob steps that each read lays over their
 * report bytes, at most one signed byte per knob. Written frames are stored with write counts and
 * decoded only when displays or litLamps are asked for.
 */
#include "emulators/boards/TorvaneModel.h"

#include "emulators/boards/BoardProtocol.h"

#include <iterator>

using namespace BoardProtocol;
using namespace BoardProtocol::Torvane;

namespace {

// Switches and keys of the panel: byte, first bit and bit count in the report.
struct Level
{
    const char *name;
    int byte;
    int bit;
    int bits;
};

// sw_xpdr is the only 4-bit field (values 0-15 in the low nibble of byte 18); every other entry is
// one bit.
const Level kLevels[] = {
    {"sel_pwr_audio", 0, 0, 1}, {"push_aud_com1", 0, 1, 1}, {"push_aud_com2", 0, 2, 1},
    {"push_aud_nav1", 0, 3, 1}, {"push_aud_nav2", 0, 4, 1}, {"push_aud_dme", 0, 5, 1},
    {"push_aud_mkr", 0, 6, 1}, {"push_aud_adf", 0, 7, 1},
    {"sel_pwr_com1", 1, 0, 1}, {"push_com1_swap", 1, 1, 1}, {"push_com1_knob", 1, 2, 1},
    {"sel_pwr_nav1", 4, 0, 1}, {"push_nav1_swap", 4, 1, 1}, {"push_nav1_knob", 4, 2, 1},
    {"sel_pwr_com2", 7, 0, 1}, {"push_com2_swap", 7, 1, 1}, {"push_com2_knob", 7, 2, 1},
    {"sel_pwr_nav2", 10, 0, 1}, {"push_nav2_swap", 10, 1, 1}, {"push_nav2_knob", 10, 2, 1},
    {"sel_pwr_dme", 13, 0, 1}, {"sel_sel_dme", 13, 1, 1},
    {"sel_pwr_adf", 14, 0, 1}, {"push_adf_knob", 14, 1, 1},
    {"sw_xpdr", 18, 0, 4},
    {"sel_pwr_ap", 23, 0, 1}, {"push_ap_act", 23, 1, 1}, {"push_ap_hdg", 23, 2, 1}, {"push_ap_fd", 23, 3, 1},
    {"push_ap_nav", 23, 4, 1}, {"push_ap_apr", 23, 5, 1}, {"push_ap_bc", 23, 6, 1}, {"push_ap_alt", 23, 7, 1},
    {"push_ap_vs_up", 24, 0, 1}, {"push_ap_vs_dn", 24, 1, 1}, {"push_ap_alt_knob", 24, 2, 1},
};

// Knobs: the report byte that carries their steps.
struct Knob
{
    const char *name;
    int byte;
};

// The index here is also the index into m_steps. None of these bytes is used by a switch or key
// entry, so writing the steps over the report never changes a switch.
const Knob kKnobs[] = {
    {"enc2in_com1", 2}, {"enc2out_com1", 3}, {"enc2in_nav1", 5}, {"enc2out_nav1", 6},
    {"enc2in_com2", 8}, {"enc2out_com2", 9}, {"enc2in_nav2", 11}, {"enc2out_nav2", 12},
    {"enc_adf1", 15}, {"enc_adf2", 16}, {"enc3_adf3", 17},
    {"enc_xpdr1", 19}, {"enc_xpdr2", 20}, {"enc_xpdr3", 21}, {"enc_xpdr4", 22},
    {"enc3_ap_alt", 25},
};

// Seven-segment displays: the frame, the field's offset and size (characters
// and the closing NUL).
struct Field
{
    const char *name;
    quint8 command;
    int offset;
    int size;
};

// Size counts the closing NUL, so a 6-byte field shows up to 5 characters and dme.min shows 2.
const Field kFields[] = {
    {"com1.active", CmdDisplays, 2, 6}, {"com1.standby", CmdDisplays, 8, 6},
    {"com2.active", CmdDisplays, 26, 6}, {"com2.standby", CmdDisplays, 32, 6},
    {"nav1.active", CmdDisplays, 14, 6}, {"nav1.standby", CmdDisplays, 20, 6},
    {"nav2.active", CmdDisplays, 38, 6}, {"nav2.standby", CmdDisplays, 44, 6},
    {"dme.nm", CmdPanel, 4, 4}, {"dme.kt", CmdPanel, 0, 4}, {"dme.min", CmdPanel, 8, 3},
    {"adf", CmdPanel, 11, 6}, {"xpdr", CmdPanel, 18, 6},
    {"ap.alt", CmdPanel, 24, 6}, {"ap.vs", CmdPanel, 30, 6},
};

struct Lamp
{
    const char *name;
    quint8 command;
    int byte;
    int bit;
};

// The lamp bytes sit outside every field: bytes 0-1 come before the first display, and bytes 17
// and 36 of the panel frame come after the xpdr and ap.vs fields.
const Lamp kLamps[] = {
    {"aud_com1", CmdDisplays, 0, 0}, {"aud_com2", CmdDisplays, 0, 1}, {"aud_nav1", CmdDisplays, 0, 2},
    {"aud_nav2", CmdDisplays, 0, 3}, {"aud_dme", CmdDisplays, 0, 4}, {"aud_mkr", CmdDisplays, 0, 5},
    {"aud_adf", CmdDisplays, 0, 6}, {"mkr_outer", CmdDisplays, 0, 7}, {"mkr_middle", CmdDisplays, 1, 0},
    {"mkr_inner", CmdDisplays, 1, 1}, {"xpdr", CmdPanel, 17, 0},
    {"ap", CmdPanel, 36, 0}, {"fd", CmdPanel, 36, 1}, {"hdg", CmdPanel, 36, 2}, {"nav", CmdPanel, 36, 3},
    {"apr", CmdPanel, 36, 4}, {"bc", CmdPanel, 36, 5}, {"alt", CmdPanel, 36, 6},
};

// Exact, case-sensitive match; nullptr for a name that is not in the table.
const Level *findLevel(const QString &name)
{
    for (const Level &l : kLevels)
        if (name == QLatin1String(l.name))
            return &l;
    return nullptr;
}

// Returns -1 for an unknown knob.
int knobIndex(const QString &name)
{
    for (int i = 0; i < int(std::size(kKnobs)); ++i)
        if (name == QLatin1String(kKnobs[i].name))
            return i;
    return -1;
}

// A frame too short for the field, including one never written, gives a Display with only its name
// set. Text stops at the first NUL or after size - 1 bytes, and bytes outside printable ASCII,
// including any byte with the high bit set, show as '?'.
TorvaneModel::Display decode(const Field &f, const QByteArray &frame)
{
    TorvaneModel::Display d;
    d.name = QLatin1String(f.name);
    if (frame.size() < f.offset + f.size)
        return d;
    d.dark = frame[f.offset] == '\0';
    // The panel shows at most size - 1 characters; the last byte is the NUL.
    for (int i = 0; i < f.size - 1 && frame[f.offset + i] != '\0'; ++i) {
        const char c = frame[f.offset + i];
        d.text += (c >= 0x20 && c < 0x7F) ? QLatin1Char(c) : QLatin1Char('?');
    }
    return d;
}

} // namespace

// Starts with an all-zero report and one step counter per knob.
TorvaneModel::TorvaneModel() : m_levels(InputsSize, '\0'), m_steps(int(std::size(kKnobs)), 0) {}

QString TorvaneModel::name() const
{
    return QStringLiteral("Torvane");
}

bool TorvaneModel::commandDirection(quint8 command, bool *isWrite) const
{
    if (command == CmdDisplays || command == CmdPanel) {
        *isWrite = true;
        return true;
    }
    if (command == CmdInputs) {
        *isWrite = false;
        return true;
    }
    return false;
}

// Example: with 200 steps pending on a knob, its byte reads 127 and then 73 on the next read.
bool TorvaneModel::read(quint8 command, int length, QByteArray *payload)
{
    if (command != CmdInputs || length != InputsSize)
        return false;
    *payload = m_levels;
    for (int i = 0; i < int(std::size(kKnobs)); ++i) {
        const int sent = qBound(-128, m_steps[i], 127);
        (*payload)[kKnobs[i].byte] = char(qint8(sent));
        m_steps[i] -= sent;
    }
    return true;
}

// Only the exact frame sizes are kept. Any other size is refused and leaves the previous frame and
// its count unchanged.
bool TorvaneModel::write(quint8 command, const QByteArray &payload)
{
    if (command == CmdDisplays && payload.size() == DisplaysSize) {
        m_displays = payload;
        ++m_displayWrites;
        return true;
    }
    if (command == CmdPanel && payload.size() == PanelSize) {
        m_panel = payload;
        ++m_panelWrites;
        return true;
    }
    return false;
}

// The value must fit the field's width. "sw_xpdr 5" writes 0101 into the low nibble of byte 18 and
// keeps the upper four bits, while "sw_xpdr 16" is refused.
bool TorvaneModel::setControl(const QString &control, int value)
{
    const Level *l = findLevel(control);
    if (!l || value < 0 || value >= (1 << l->bits))
        return false;
    auto lock = guard();
    const int mask = ((1 << l->bits) - 1) << l->bit;
    const int b = (quint8(m_levels[l->byte]) & ~mask) | (value << l->bit);
    m_levels[l->byte] = char(b);
    return true;
}

// Steps add up until reads drain them.
bool TorvaneModel::turnKnob(const QString &knob, int steps)
{
    const int i = knobIndex(knob);
    if (i < 0)
        return false;
    auto lock = guard();
    m_steps[i] += steps;
    return true;
}

int TorvaneModel::pendingSteps(const QString &knob) const
{
    const int i = knobIndex(knob);
    auto lock = guard();
    return i < 0 ? 0 : m_steps[i];
}

// The report is cut or zero-padded to InputsSize, and the knob bytes are zeroed so that steps come
// only from m_steps.
void TorvaneModel::setLevels(const QByteArray &report)
{
    auto lock = guard();
    m_levels = report.left(InputsSize);
    m_levels.resize(InputsSize, '\0');
    for (const Knob &k : kKnobs)
        m_levels[k.byte] = '\0';
}

QByteArray TorvaneModel::levels() const
{
    auto lock = guard();
    return m_levels;
}

QByteArray TorvaneModel::frame(quint8 command) const
{
    auto lock = guard();
    return command == CmdDisplays ? m_displays : command == CmdPanel ? m_panel : QByteArray();
}

int TorvaneModel::frameWrites(quint8 command) const
{
    auto lock = guard();
    return command == CmdDisplays ? m_displayWrites : command == CmdPanel ? m_panelWrites : 0;
}

// Returned in kFields order, using the frames as they are when each one is fetched.
QList<TorvaneModel::Display> TorvaneModel::displays() const
{
    const QByteArray displaysFrame = frame(CmdDisplays);
    const QByteArray panelFrame = frame(CmdPanel);
    QList<Display> out;
    for (const Field &f : kFields)
        out.append(decode(f, f.command == CmdDisplays ? displaysFrame : panelFrame));
    return out;
}

// An unknown name gives a default Display.
TorvaneModel::Display TorvaneModel::display(const QString &name) const
{
    for (const Display &d : displays())
        if (d.name == name)
            return d;
    return {};
}

// A lamp whose byte is past the end of a frame, for example before its first write, counts as off.
QStringList TorvaneModel::litLamps() const
{
    const QByteArray displaysFrame = frame(CmdDisplays);
    const QByteArray panelFrame = frame(CmdPanel);
    QStringList lit;
    for (const Lamp &l : kLamps) {
        const QByteArray &f = l.command == CmdDisplays ? displaysFrame : panelFrame;
        if (l.byte < f.size() && (quint8(f[l.byte]) >> l.bit) & 1)
            lit.append(QLatin1String(l.name));
    }
    return lit;
}

QStringList TorvaneModel::controlNames()
{
    QStringList names;
    for (const Level &l : kLevels)
        names.append(QLatin1String(l.name));
    return names;
}

QStringList TorvaneModel::knobNames()
{
    QStringList names;
    for (const Knob &k : kKnobs)
        names.append(QLatin1String(k.name));
    return names;
}

QStringList TorvaneModel::controlHelp() const
{
    return {
        QStringLiteral("set CONTROL VALUE      a switch or key: 0|1 (sw_xpdr 0-15), e.g. set sel_pwr_com1 1"),
        QStringLiteral("turn KNOB STEPS        add signed steps to a knob, e.g. turn enc2in_com1 3"),
        QStringLiteral("levels [HEX]           the switch and key bytes of the report (26 bytes)"),
        QStringLiteral("controls               the names of the switches, keys and knobs"),
        QStringLiteral("displays               every display as the panel shows it"),
        QStringLiteral("lamps                  the lamps that are lit"),
        QStringLiteral("frames                 both written frames in hex with their write counts"),
    };
}

// The value is parsed with base 0, so "0x0F" works, and toInt overwrites ok, which is why the
// argument count is checked again. Errors still return true; only an unknown verb returns false.
bool TorvaneModel::control(const QStringList &args, QStringList *out, QString *error)
{
    const QString verb = args.value(0);
    bool ok = args.size() == 3;
    const int value = args.value(2).toInt(&ok, 0);
    if (verb == QLatin1String("set")) {
        if (!ok || args.size() != 3 || !setControl(args[1], value))
            *error = QStringLiteral("set CONTROL VALUE (see controls)");
    } else if (verb == QLatin1String("turn")) {
        if (!ok || args.size() != 3 || !turnKnob(args[1], value))
            *error = QStringLiteral("turn KNOB STEPS (see controls)");
    } else if (verb == QLatin1String("levels")) {
        // With a hex argument, "levels" replaces the report first; either way it then prints it.
        if (args.size() == 2)
            setLevels(QByteArray::fromHex(args[1].toLatin1()));
        out->append(QString::fromLatin1(levels().toHex()));
    } else if (verb == QLatin1String("controls")) {
        out->append(QStringLiteral("switches and keys: ") + controlNames().join(QLatin1Char(' ')));
        out->append(QStringLiteral("knobs: ") + knobNames().join(QLatin1Char(' ')));
    } else if (verb == QLatin1String("displays")) {
        for (const Display &d : displays())
            out->append(QStringLiteral("%1 %2").arg(d.name, d.dark ? QStringLiteral("dark")
                                                                   : QLatin1Char('"') + d.text + QLatin1Char('"')));
    } else if (verb == QLatin1String("lamps")) {
        out->append(QStringLiteral("lit: ") + litLamps().join(QLatin1Char(' ')));
    } else if (verb == QLatin1String("frames")) {
        // Commands are printed in decimal, followed by each frame's write count and its bytes in
        // hex.
        for (const quint8 command : {CmdDisplays, CmdPanel})
            out->append(QStringLiteral("cmd=%1 writes=%2 frame=%3").arg(command).arg(frameWrites(command))
                            .arg(QString::fromLatin1(frame(command).toHex())));
    } else {
        return false;
    }
    return true;
}
