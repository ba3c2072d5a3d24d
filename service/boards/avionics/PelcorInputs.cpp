/*
 * Turns the bezel's 38-byte input report into variable writes or window events, by way of control
 * lists built once in the constructor. There is one list for each flight-display unit and
 * autopilot-key layout, and one for each of the autopilot, audio and ADF panels. decode() and
 * emitEvents() both read byte 0 of the new report to choose the enabled lists. They then walk each
 * chosen list in byte order and hand key edges and knob steps to a Bezel::Sink. The heading and
 * course knobs marked StepAccel share one timer, so each accelerated step is timed from the
 * previous accelerated step of any of them.
 */
#include "service/boards/avionics/PelcorInputs.h"

#include "service/scripting/MathEncoder.h"

#include <cstring>

namespace DevPelcor_v1_00 {

using Bezel::Control;
using Bezel::ControlRow;
using Bezel::Op;

namespace {

// The encoder accelerator of the heading and course knobs.
constexpr double AccelDelayMs = 65.0;
// Both constants go to MathEncoder::accelerate together with the milliseconds elapsed since the
// last accelerated step.
constexpr double AccelSpeed = 3.0;

// Bytes 1-21: the flight-display bezel, in decoding order. A variable starting
// with "ap:" is the autopilot panel's, whichever unit decodes the bezel.
const ControlRow BezelRows[] = {
    {1, 0, Op::Step, "nav.knob.volume.encoder", 22},
    {2, 0, Op::Step, "nav.knob.small.encoder", 21},
    {3, 0, Op::Step, "nav.knob.large.encoder", 20},
    {4, 0, Op::StepAccel, "hdg.knob.encoder", 18},
    {5, 0, Op::Step, "alt.knob.small.encoder", 10},
    {6, 0, Op::Step, "alt.knob.large.encoder", 9},
    {7, 0, Op::Step, "com.knob.volume.encoder", 13},
    {8, 0, Op::Step, "com.knob.small.encoder", 12},
    {9, 0, Op::Step, "com.knob.large.encoder", 11},
    {10, 0, Op::Step, "crs.knob.small.encoder", 15},
    {11, 0, Op::Step, "baro.knob.large.encoder", 14},
    {12, 0, Op::Step, "joystick.knob.encoder", 19},
    {13, 0, Op::Step, "fms.knob.small.encoder", 17},
    {14, 0, Op::Step, "fms.knob.large.encoder", 16},
    {15, 0, Op::Press, "nav.knob.volume.push", 63},
    {15, 1, Op::Press, "nav.knob.push", 62},
    {15, 2, Op::Press, "hdg.knob.push", 61},
    {15, 3, Op::Press, "ap:alt.push", 48},
    {15, 4, Op::Press, "com.knob.volume.push", 50},
    {15, 5, Op::Press, "com.knob.push", 49},
    {15, 6, Op::Press, "crs.knob.push", 59},
    {15, 7, Op::Press, "fms.knob.push", 60},
    {16, 0, Op::Press, "nav.switch.push", 99},
    {16, 1, Op::PressRelease, "com.switch.event", 100},
    // 16.2 to 17.5: the bezel's autopilot keys (AutopilotKeys), here by layout.
    {17, 6, Op::Press, "softkey1.push", 87},
    {17, 7, Op::Press, "softkey2.push", 88},
    {18, 0, Op::Press, "softkey3.push", 89},
    {18, 1, Op::Press, "softkey4.push", 90},
    {18, 2, Op::Press, "softkey5.push", 91},
    {18, 3, Op::Press, "softkey6.push", 92},
    {18, 4, Op::Press, "softkey7.push", 93},
    {18, 5, Op::Press, "softkey8.push", 94},
    {18, 6, Op::Press, "softkey9.push", 95},
    {18, 7, Op::Press, "softkey10.push", 96},
    {19, 0, Op::Press, "softkey11.push", 97},
    {19, 1, Op::Press, "softkey12.push", 98},
    {19, 2, Op::Press, "fms.direct_to.push", 69},
    {19, 3, Op::Press, "fms.fpl.push", 70},
    {19, 4, Op::PressRelease, "fms.clr.event", 71},
    {19, 5, Op::Press, "fms.menu.push", 72},
    {19, 6, Op::Press, "fms.proc.push", 73},
    {19, 7, Op::Press, "fms.ent.push", 74},
    {20, 0, Op::Press, "joystick.center.push", 64},
    {20, 1, Op::Press, "joystick.up.push", 68},
    {20, 3, Op::Press, "joystick.right.push", 67},
    {20, 5, Op::Press, "joystick.down.push", 65},
    {20, 7, Op::Press, "joystick.left.push", 66},
};
// The first 24 rows cover bytes 1 to 15 (22 rows) and byte 16 bits 0-1. The autopilot keys are
// inserted after them, so adding a row before 16.2 means raising this count.
constexpr int AutopilotKeysAfter = 24;   // rows of BezelRows before the autopilot keys

// The bezel's twelve autopilot keys: layout A (configuration bit 7 set) and B.
struct AutopilotKey
{
    // Report byte of the key; the same in both layouts.
    quint8 byte;
    // Bit within that byte.
    quint8 bit;
    // Variable under the unit's "ap." names when configuration bit 7 is set.
    const char *layoutA;
    // Variable used when bit 7 is clear.
    const char *layoutB;
    // Window event number; it does not change with the layout.
    int event;
};
// The keys sit on byte 16 bits 2-7 and byte 17 bits 0-5. For example, key 16.3 writes "ap.fd.push"
// in layout A and "ap.hdg.push" in layout B, and raises event 76 in both.
const AutopilotKey AutopilotKeys[] = {
    {16, 2, "ap.ap.push", "ap.ap.push", 75},
    {16, 3, "ap.fd.push", "ap.hdg.push", 76},
    {16, 4, "ap.nav.push", "ap.nav.push", 77},
    {16, 5, "ap.alt.push", "ap.apr.push", 78},
    {16, 6, "ap.vs.push", "ap.vs.push", 79},
    {16, 7, "ap.flc.push", "ap.flc.push", 80},
    {17, 0, "ap.yd.push", "ap.fd.push", 81},
    {17, 1, "ap.hdg.push", "ap.alt.push", 82},
    {17, 2, "ap.apr.push", "ap.vnv.push", 83},
    {17, 3, "ap.vnv.push", "ap.bc.push", 84},
    {17, 4, "ap.nose_up.push", "ap.nose_up.push", 85},
    {17, 5, "ap.nose_dn.push", "ap.nose_dn.push", 86},
};

// Matches exactly the twelve positions of AutopilotKeys. Callers use it to drop those keys when
// the configuration byte's bezel-autopilot bit is clear.
bool isBezelAutopilotKey(const Control &c)
{
    return (c.byte == 16 && c.bit >= 2) || (c.byte == 17 && c.bit <= 5);
}

// Bytes 22 to 29 of the autopilot panel, resolved under "var:pelcor.ap.". Its "hdg.knob.encoder"
// is therefore a different variable from the bezel row of the same name.
const ControlRow AutopilotRows[] = {
    {22, 0, Op::StepAccel, "hdg.knob.encoder", 6},
    {23, 0, Op::StepAccel, "crs1.knob.encoder", 4},
    {24, 0, Op::Step, "alt_knob.encoder", 2},
    {25, 0, Op::Step, "vs_knob.encoder", 3},
    {26, 0, Op::StepAccel, "crs2.knob.encoder", 5},
    {27, 0, Op::Press, "hdg.knob.push", 10},
    {27, 1, Op::Press, "crs1.knob.push", 8},
    {27, 2, Op::Press, "alt_knob.push", 7},
    {27, 4, Op::Press, "crs2.knob.push", 9},
    {27, 5, Op::Press, "hdg.push", 11},
    {27, 6, Op::Press, "apr.push", 12},
    {27, 7, Op::Press, "nav.push", 13},
    {28, 0, Op::Press, "fd.push", 14},
    {28, 1, Op::Press, "xfr.push", 15},
    {28, 2, Op::Press, "alt.push", 16},
    {28, 3, Op::Press, "vs.push", 17},
    {28, 4, Op::Press, "flc.push", 18},
    {28, 5, Op::Press, "bc.push", 19},
    {28, 6, Op::Press, "bank.push", 20},
    {28, 7, Op::Press, "active.push", 21},
    {29, 0, Op::Press, "yd.push", 22},
    {29, 1, Op::Press, "vnv.push", 23},
    {29, 2, Op::Press, "spd.push", 24},
};

// Bytes 30 to 34 of the audio panel, resolved under "var:pelcor.audio.".
const ControlRow AudioRows[] = {
    {30, 0, Op::Step, "pass.knob.copilot.encoder", 8},
    {31, 0, Op::Step, "pass.knob.pilot.encoder", 7},
    {32, 0, Op::Press, "pass.knob.push", 25},
    {32, 1, Op::Press, "com1_mic.push", 26},
    {32, 2, Op::Press, "com2_mic.push", 27},
    {32, 3, Op::Press, "com3_mic.push", 28},
    {32, 4, Op::Press, "com12.push", 29},
    {32, 5, Op::Press, "pa.push", 30},
    {32, 6, Op::Press, "mkr_mute.push", 31},
    {32, 7, Op::Press, "dme.push", 32},
    {33, 0, Op::Press, "adf.push", 33},
    {33, 1, Op::Press, "aux.push", 34},
    {33, 2, Op::Press, "man_sq.push", 35},
    {33, 3, Op::Press, "isolate_pilot.push", 36},
    {33, 4, Op::Press, "com1.push", 37},
    {33, 5, Op::Press, "com2.push", 38},
    {33, 6, Op::Press, "com3.push", 39},
    {33, 7, Op::Press, "tel.push", 40},
    {34, 0, Op::Press, "spkr.push", 41},
    {34, 1, Op::Press, "hi_sens.push", 42},
    {34, 2, Op::Press, "nav1.push", 43},
    {34, 3, Op::Press, "nav2.push", 44},
    {34, 4, Op::Press, "play.push", 45},
    {34, 5, Op::Press, "isolate_copilot.push", 46},
    {34, 6, Op::Press, "display_backup.push", 47},
};

// Bytes 35 to 37 of the ADF panel. The encoder and push event numbers may repeat (both use 1)
// because knob and key events go out through different sink calls.
const ControlRow AdfRows[] = {
    {35, 0, Op::Step, "knob.small.encoder", 1},
    {36, 0, Op::Step, "knob.large.encoder", 0},
    {37, 0, Op::Press, "knob.push", 1},
    {37, 1, Op::Level, "power.select", 0},
    {37, 2, Op::Press, "adf.push", 2},
    {37, 3, Op::Press, "bfo.push", 3},
    {37, 4, Op::Press, "frq.push", 4},
    {37, 5, Op::Press, "flt_et.push", 5},
    {37, 6, Op::Press, "set_rst.push", 6},
};

// The flight-display units in decoding order, with their configuration bits.
struct DisplayUnit
{
    // The unit's part of its variable names.
    const char *name;
    // The byte-0 bit that enables decoding the bezel for this unit.
    quint8 configBit;
};
// The order is pfd1, pfd2, mfd, unlike the bit order 0x01, 0x04, 0x02. The first index of m_bezel
// follows this order.
const DisplayUnit DisplayUnits[] = {{"pfd1", ConfigPfd1}, {"pfd2", ConfigPfd2}, {"mfd", ConfigMfd}};

// Builds one unit's bezel list for one layout. Ordinary rows become "var:pelcor.<unit>.<row>", so
// "nav.knob.push" on pfd2 resolves to "var:pelcor.pfd2.nav.knob.push". Rows starting with "ap:" go
// to the shared autopilot panel, so "ap:alt.push" becomes "var:pelcor.ap.alt.push".
QList<Control> bezelControls(const char *unit, bool layoutA)
{
    const std::vector<QByteArray> &names = variableNames();
    // For example, key 16.3 on the MFD in layout A resolves to "var:pelcor.pfd1.ap.fd.push". In
    // layout B it resolves to "var:pelcor.mfd.ap.hdg.push".
    const QByteArray own = QByteArray("var:pelcor.") + unit + '.';
    // Layout A on the MFD writes the first PFD's autopilot variables.
    const QByteArray autopilotUnit = layoutA && qstrcmp(unit, "mfd") == 0 ? QByteArray("var:pelcor.pfd1.") : own;
    QList<Control> out;
    auto add = [&](const ControlRow &r) {
        QByteArray name = r.variable;
        name = name.startsWith("ap:") ? "var:pelcor.ap." + name.mid(3) : own + name;
        const int var = Bezel::indexOf(names, name.constData());
        // In debug builds this stops on a row whose name is not among the 271 variables.
        Q_ASSERT(var >= 0);
        out.append({r.byte, r.bit, r.op, var, r.event});
    };
    // The rows before the autopilot keys, the keys, then the rest. This keeps the list in the
    // report's byte and bit order.
    for (int i = 0; i < AutopilotKeysAfter; ++i)
        add(BezelRows[i]);
    for (const AutopilotKey &k : AutopilotKeys) {
        const QByteArray name = autopilotUnit + (layoutA ? k.layoutA : k.layoutB);
        out.append({k.byte, k.bit, Op::Press, Bezel::indexOf(names, name.constData()), k.event});
    }
    for (size_t i = AutopilotKeysAfter; i < std::size(BezelRows); ++i)
        add(BezelRows[i]);
    return out;
}

} // namespace

// Fills six bezel lists, indexed [unit][layout] with index 1 for layout A, and the three panel
// lists. It then gathers the knob bytes that carriesSteps() checks.
InputDecoder::InputDecoder()
{
    for (int u = 0; u < 3; ++u) {
        m_bezel[u][0] = bezelControls(DisplayUnits[u].name, false);
        m_bezel[u][1] = bezelControls(DisplayUnits[u].name, true);
    }
    const std::vector<QByteArray> &names = variableNames();
    // first and last give each panel's byte range (22-29, 30-34, 35-37), which matches its rows.
    m_panels = {
        {ConfigAutopilot, 22, 29,
         Bezel::resolve(AutopilotRows, int(std::size(AutopilotRows)), names, "var:pelcor.ap.")},
        {ConfigAudio, 30, 34, Bezel::resolve(AudioRows, int(std::size(AudioRows)), names, "var:pelcor.audio.")},
        {ConfigAdf, 35, 37, Bezel::resolve(AdfRows, int(std::size(AdfRows)), names, "var:pelcor.adf.")},
    };
    // All three units read the same bezel bytes, so one unit's list covers them. That gives bytes
    // 1-14, 22-26, 30-31 and 35-36, which is 23 knob bytes.
    for (const Control &c : m_bezel[0][0] + m_panels[0].controls + m_panels[1].controls + m_panels[2].controls) {
        if (Bezel::isKnob(c.op))
            m_knobBytes.append(c.byte);
    }
    // Started here so that the first accelerated step is timed from construction.
    m_accelerator.start();
}

// Reads the elapsed time and restarts the timer before scaling. The next call, from any StepAccel
// knob, measures from this one.
int InputDecoder::accelerate(int steps)
{
    const qint64 elapsed = m_accelerator.elapsed();
    m_accelerator.restart();
    return MathEncoder::accelerate(steps, AccelDelayMs, AccelSpeed, elapsed);
}

// A knob writes the signed step count of its byte, and only when it is nonzero. StepAccel counts
// go through the accelerator first. Keys go to Bezel::writeKey with the last report so that it can
// find edges. Bezel autopilot keys are skipped unless bezelAutopilot is set.
void InputDecoder::writeControls(const QList<Control> &controls, const quint8 *report, const quint8 *last,
                                 bool bezelAutopilot, Bezel::Sink &sink)
{
    for (const Control &c : controls) {
        if (Bezel::isKnob(c.op)) {
            const int steps = Bezel::stepsOf(report, c.byte);
            if (steps != 0)
                sink.writeSteps(c.var, c.op == Op::StepAccel ? accelerate(steps) : steps);
        } else if (bezelAutopilot || !isBezelAutopilotKey(c)) {
            Bezel::writeKey(c, report, last, sink);
        }
    }
}

// Works like writeControls, but raises window events. Knob steps are sent without acceleration.
// refresh reaches keyEvent only for Level controls, which means the ADF power switch.
void InputDecoder::eventControls(const QList<Control> &controls, const quint8 *report, const quint8 *last,
                                 bool bezelAutopilot, bool refresh, Bezel::Sink &sink)
{
    for (const Control &c : controls) {
        if (Bezel::isKnob(c.op)) {
            const int steps = Bezel::stepsOf(report, c.byte);
            if (steps != 0)
                sink.knobEvent(c.event, steps);
        } else if (bezelAutopilot || !isBezelAutopilotKey(c)) {
            Bezel::keyEvent(c, report, last, sink, refresh && c.op == Op::Level);
        }
    }
}

void InputDecoder::decode(const quint8 *report, const quint8 *last, Bezel::Sink &sink)
{
    // An identical report has no key edges; it still carries knob steps, which
    // are the steps since the previous report and must not be lost.
    if (std::memcmp(report, last, ReportSize) == 0 && !carriesSteps(report))
        return;
    // The configuration comes from the new report, so a change takes effect in the same report
    // that carries it.
    const quint8 config = report[0];
    const bool layoutA = config & ConfigLayoutA;
    const bool bezelAutopilot = config & ConfigBezelAutopilot;
    // Each enabled unit decodes the same bytes 1-21 into its own variables. With two units
    // enabled, both receive the writes.
    for (int u = 0; u < 3; ++u) {
        if (config & DisplayUnits[u].configBit)
            writeControls(m_bezel[u][layoutA ? 1 : 0], report, last, bezelAutopilot, sink);
    }
    // Panel bytes never hold bezel autopilot keys, so the skip test is switched off.
    for (const Panel &p : m_panels) {
        if (config & p.configBit)
            writeControls(p.controls, report, last, true, sink);
    }
}

// True if any knob byte is nonzero. For example, report byte 4 = 0x02 means the heading knob
// moved.
bool InputDecoder::carriesSteps(const quint8 *report) const
{
    for (const int byte : m_knobBytes) {
        if (report[byte] != 0)
            return true;
    }
    return false;
}

void InputDecoder::emitEvents(const quint8 *report, const quint8 *last, bool refresh, Bezel::Sink &sink)
{
    const quint8 config = report[0];
    // Example: last[0] = 0x01 and config = 0x03. Only bit 1 differs, so this sends keyEvent(52,
    // 1). A refresh sends all eight bits with their current values.
    if (config != last[0] || refresh) {
        for (int b = 0; b < 8; ++b) {
            const bool now = (config >> b) & 1;
            if (refresh || now != ((last[0] >> b) & 1))
                sink.keyEvent(EventConfigBase + b, now ? 1 : 0);
        }
    }
    // Every report of an enabled unit: keys raise events on their edges only,
    // and a knob's steps come in every report that carries them, also in one
    // identical to the last (a knob turned at an even pace).
    if (config & (ConfigPfd1 | ConfigMfd | ConfigPfd2))
        eventControls(m_bezel[0][0], report, last, config & ConfigBezelAutopilot, false, sink);
    // Event numbers are the same in all six bezel lists; only the variables differ. So the lines
    // above use the first list for any enabled unit and either layout.
    for (const Panel &p : m_panels) {
        // The ADF panel also shows its power switch on a refresh.
        const bool refreshed = refresh && p.configBit == ConfigAdf;
        // Unlike decode(), this has no early return for an identical report; a report equal to the
        // last one still sends its knob steps.
        if (config & p.configBit)
            eventControls(p.controls, report, last, true, refreshed, sink);
    }
}

} // namespace DevPelcor_v1_00
