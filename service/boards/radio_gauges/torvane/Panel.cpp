/*
 * Applies the Torvane panel's rules to the board's input report and its two output frames, reading
 * and writing simulator variables through the handle array given at construction. decode() turns
 * each report into variable writes unit by unit, or in window mode into view events, then keeps
 * the report in m_previous; the next call finds rising edges and changes against it.
 * buildDisplayFrame() and buildPanelFrame() each refill their frame from the variables or from the
 * window's test pattern and say whether it must be sent. The display frame has to be built first
 * in a cycle, because it flips the blink phase and advances the test counter that the panel frame
 * then reads. Only Toggle actions change the ADF-fraction and altitude-step flags kept here.
 */
#include "service/boards/radio_gauges/torvane/Panel.h"

#include "catalog/IVarNode.h"
#include "common/SafeText.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace DevTorvane_v4_00 {

namespace {

bool bitOf(const quint8 *bytes, quint8 byte, quint8 bit)
{
    return (bytes[byte] >> bit) & 1;
}

void setBit(quint8 *bytes, quint8 byte, quint8 bit, bool on)
{
    // Changes only the one bit and leaves the byte's other seven as they were, so lamps set by
    // different steps can share a byte.
    bytes[byte] = on ? quint8(bytes[byte] | (1u << bit)) : quint8(bytes[byte] & ~(1u << bit));
}

char *at(quint8 *frame, Field f)
{
    return reinterpret_cast<char *>(frame + f.offset);
}

void clear(quint8 *frame, Field f)
{
    std::memset(frame + f.offset, 0, f.size);
}

// A simulator float truncated toward zero and held inside the integer type it
// passes through; NaN and infinities are refused and the target keeps its value.
template <typename Int> bool truncateInto(float value, Int *target)
{
    if (!std::isfinite(value))
        return false;
    const double t = std::trunc(double(value));
    *target = Int(std::clamp(t, double(std::numeric_limits<Int>::min()), double(std::numeric_limits<Int>::max())));
    return true;
}

// A COM or NAV frequency in the simulator's kHz: tenths of it, "-----" up to 10000.
void radioText(quint32 value, quint8 *frame, Field f)
{
    // Example: 118250 gives 11825 and prints "11825"; any value up to 100009 gives a tenth of at
    // most 10000 and so the dashes; values above 999999 are held at 99999.
    const quint32 tenth = std::min<quint32>(value / 10, 99999);
    if (tenth > 10000)
        snprintfSafe(at(frame, f), f.size, "%5u", unsigned(tenth));
    else
        snprintfSafe(at(frame, f), f.size, "-----");
}

QString fieldText(const quint8 *frame, Field f)
{
    const char *chars = reinterpret_cast<const char *>(frame + f.offset);
    // The text ends at the first zero byte or at the field's size, whichever comes first, so the
    // field need not be zero-terminated.
    return QString::fromLatin1(chars, qsizetype(strnlen(chars, f.size)));
}

} // namespace

// Only the pointer is kept, so the handle array must outlive the Panel.
Panel::Panel(IVarNode *const *vars, bool bcKeyMode) : m_vars(vars), m_bcKeyMode(bcKeyMode)
{
    m_blinkTimer.start();
}

bool Panel::flag(Flag f) const
{
    switch (f) {
    case BcKeyMode: return m_bcKeyMode;
    case AdfFractMode: return m_adfFract;
    case AltStepMode: return m_altStep;
    case NoFlag: break;
    }
    // NoFlag reads as false here, so a row whose flag is NoFlag always takes its main variable and
    // value.
    return false;
}

// Toggle actions write through this reference; for BcKeyMode or NoFlag the write lands in
// m_noFlag, which flag() never reads.
bool &Panel::flagRef(Flag f)
{
    switch (f) {
    case AdfFractMode: return m_adfFract;
    case AltStepMode: return m_altStep;
    default: return m_noFlag;   // the BC key mode comes from the configuration only
    }
}

// A unit shows only with its selector on, the avionics master on, no electrical
// failure and at least 10 V on the avionics bus.
bool Panel::unitOn(Var selector) const
{
    // Any nonzero selector counts, so each of the transponder's four-bit modes 1 to 15 switches
    // its unit on.
    return var(selector)->getUInt8() != 0 && var(AvionicsMaster)->getUInt8() != 0
        && var(ElectricFail)->getUInt8() == 0 && var(BusVolts)->getFloat() >= 10.0f;
}

// ---------------------------------------------------------------------------
// Inputs

void Panel::decode(const quint8 *report, const Modes &modes, PanelView *view)
{
    // In window mode no variable is written; the report only feeds the view.
    if (modes.window) {
        if (view)
            reportView(report, modes.refresh, view);
    } else {
        for (int i = 0; i < UnitCount; ++i)
            decodeUnit(Units[i], report);
    }
    // Kept in both modes, so after window mode ends, edges are measured against the last report
    // the window saw and a key held across the switch does not fire.
    std::memcpy(m_previous, report, ReportSize);
}

void Panel::decodeUnit(const Unit &unit, const quint8 *report)
{
    // The selector's value as the simulator last gave it: a selector written
    // now still reads its old value in this report.
    IVarNode *selector = var(unit.selector);
    // The transponder's mask 0x0F keeps four bits, so its mode switch at 3 reads level 3; every
    // other unit uses 0x01.
    const quint8 level = report[unit.byte] & unit.mask;
    const quint8 current = selector->getUInt8();
    if (current != level)
        selector->setUInt8(level);
    // Actions run only when the variable was nonzero before this report. The report that switches
    // a unit on runs none of its keys or knobs. The report that switches it off runs them one last
    // time.
    if (current != 0) {
        for (int i = 0; i < unit.actionCount; ++i)
            runAction(unit.actions[i], report);
        return;
    }
    // Switched while the simulator has the unit off: the modes it holds on
    // are pushed once, so that the unit's lamps and the panel agree.
    if (level == (m_previous[unit.byte] & unit.mask))
        return;
    for (int i = 0; i < unit.replayCount; ++i) {
        const Replay &r = unit.replays[i];
        const bool alt = flag(r.flag);
        // In BC key mode the VS row reads and pushes the back-course variables instead; a replayed
        // push is always written as 1.
        if (var(alt ? r.altStatus : r.status)->getUInt8() != 0)
            var(alt ? r.altPush : r.push)->setUInt8(1);
    }
}

void Panel::runAction(const Action &a, const quint8 *report)
{
    const bool alt = flag(a.flag);
    const Var target = alt ? a.altVar : a.var;
    // The bit must be set now and clear in the previous report, so a held key fires Press, Step
    // and Toggle only once.
    const bool rising = bitOf(report, a.byte, a.bit) && !bitOf(m_previous, a.byte, a.bit);
    switch (a.kind) {
    case Action::Follow: {
        // Follow copies the level and writes only on a difference, so an unchanged switch causes
        // no write.
        const quint8 level = bitOf(report, a.byte, a.bit) ? 1 : 0;
        if (var(target)->getUInt8() != level)
            var(target)->setUInt8(level);
        break;
    }
    case Action::Press:
        // Example: the ALT key row writes 2, the other autopilot keys 1.
        if (rising)
            var(target)->setUInt8(quint8(alt ? a.altValue : a.value));
        break;
    case Action::Step:
        // Step ignores the flag: each rising edge adds the value once, +1 for VS up and -1 for VS
        // down.
        if (rising)
            var(target)->appendInt16(a.value);
        break;
    // The byte is a signed step count: 0xFE is -2, which on the altitude knob appends -20, or -200
    // with the altitude-step flag set. A zero byte writes nothing.
    case Action::Knob:
        // Steps the variable client has not sent yet add up.
        if (const qint8 steps = qint8(report[a.byte]))
            var(target)->appendInt16(qint16(steps * (alt ? a.altValue : a.value)));
        break;
    case Action::Toggle:
        // In ApActions this toggle row follows the altitude knob row, so knob steps in the same
        // report still use the old step size.
        if (rising)
            flagRef(a.flag) = !flagRef(a.flag);
        break;
    }
}

void Panel::reportView(const quint8 *report, bool refresh, PanelView *view) const
{
    for (int i = 0; i < SelCount; ++i) {
        const Bit b = SelectBits[i];
        const bool now = bitOf(report, b.byte, b.bit);
        // Switches and keys are sent only when their bit differs from the previous report, unless
        // refresh asks for all of them.
        if (refresh || now != bitOf(m_previous, b.byte, b.bit))
            view->value(PanelView::Select, i, now);
    }
    for (int i = 0; i < PushCount; ++i) {
        const Bit b = PushBits[i];
        const bool now = bitOf(report, b.byte, b.bit);
        if (refresh || now != bitOf(m_previous, b.byte, b.bit))
            view->value(PanelView::Push, i, now);
    }
    for (int i = 0; i < EncoderCount; ++i) {
        const qint8 steps = qint8(report[EncoderBytes[i]]);
        // Encoder bytes hold steps since the last report, not a position, so any nonzero count is
        // sent and a zero is skipped outside refresh.
        if (refresh || steps != 0)
            view->value(PanelView::Encoder, i, steps);
    }
    const int mode = report[RotativeByte] & RotativeMask;
    if (refresh || mode != (m_previous[RotativeByte] & RotativeMask))
        view->value(PanelView::Rotative, 0, mode);
}

// ---------------------------------------------------------------------------
// Display frame: audio and marker lamps, COM and NAV displays

bool Panel::buildDisplayFrame(const quint8 *lastSent, const Modes &modes, PanelView *view)
{
    // The phase flips at most once per call, so when cycles are slower than BlinkMsecs it flips
    // every cycle.
    if (m_blinkTimer.elapsed() > BlinkMsecs) {
        m_blinkTimer.restart();
        m_blinkPhase = !m_blinkPhase;
    }
    if (modes.window)
        displayTest(modes.test);
    else
        buildDisplays();
    // While the blink phase is on, the frame is sent every cycle even if unchanged; in the off
    // phase only changes go out.
    if (std::memcmp(m_display, lastSent, DisplayFrameSize) == 0 && !m_blinkPhase)
        return false;
    // The view gets the frame only when it is to be sent.
    if (modes.window && view)
        showDisplayFrame(view);
    return true;
}

void Panel::buildDisplays()
{
    // Both lamp bytes are zeroed first, so every audio and marker lamp is dark while the audio
    // unit is off.
    m_display[0] = 0;
    m_display[1] = 0;
    if (unitOn(AudioPower)) {
        for (int i = 0; i < 7; ++i)
            setBit(m_display, 0, quint8(i), var(AudioLamps[i])->getUInt8() & 1);
        const quint8 marker = var(MarkerStatus)->getUInt8();
        // Marker status 1, 2 and 3 each light one lamp; 0 or any other value lights none.
        setBit(m_display, 0, 7, marker == 1);
        setBit(m_display, 1, 0, marker == 2);
        setBit(m_display, 1, 1, marker == 3);
    }
    for (const Radio &r : Radios) {
        if (unitOn(r.selector)) {
            radioText(var(r.active)->getUInt32(), m_display, r.activeField);
            radioText(var(r.standby)->getUInt32(), m_display, r.standbyField);
        } else {
            // An off radio gets zero bytes, while an on radio with a frequency of at most 100009
            // gets dashes.
            clear(m_display, r.activeField);
            clear(m_display, r.standbyField);
        }
    }
}

void Panel::displayTest(int test)
{
    switch (test) {
    case TestAllOn:
        std::memset(m_display, 0xFF, DisplayFrameSize);
        for (int i = 0; i < 8; ++i)
            snprintfSafe(at(m_display, Displays[i].field), Displays[i].field.size, "88888");
        break;
    case TestAllOff:
        std::memset(m_display, 0, DisplayFrameSize);
        break;
    case TestCounter: {
        // displayTest() runs before panelTest() in each cycle, so this single increment per cycle
        // drives both frames' counter patterns.
        ++m_testCounter;
        std::memset(m_display, 0, DisplayFrameSize);
        // One lamp of the ten walks through its position in 50 cycles each.
        const quint32 b = m_testCounter % 500;
        const LampBit &lamp = Lamps[b / 50];
        setBit(m_display, lamp.byte, lamp.bit, true);
        for (int i = 0; i < 8; ++i)
            snprintfSafe(at(m_display, Displays[i].field), Displays[i].field.size, "%05u",
                         unsigned(m_testCounter % 99999));
        break;
    }
    default:
        break;   // stop: the frame stays as it is
    }
}

void Panel::showDisplayFrame(PanelView *view) const
{
    for (int i = 0; i < 10; ++i)
        view->value(PanelView::Led, i, bitOf(m_display, Lamps[i].byte, Lamps[i].bit));
    for (int i = 0; i < 8; ++i)
        view->text(PanelView::Display, i, fieldText(m_display, Displays[i].field));
}

// ---------------------------------------------------------------------------
// Panel frame: DME, ADF, transponder and autopilot

bool Panel::buildPanelFrame(const quint8 *lastSent, const Modes &modes, PanelView *view)
{
    if (modes.window) {
        panelTest(modes.test);
    } else {
        buildDme();
        buildAdf();
        buildTransponder();
        buildAutopilot();
    }
    if (std::memcmp(m_panel, lastSent, PanelFrameSize) == 0 && !m_blinkPhase)
        return false;
    if (modes.window && view)
        showPanelFrame(view);
    return true;
}

void Panel::buildDme()
{
    if (!unitOn(DmePower)) {
        // This zeroes every byte from the frame's start through the time field, not only the three
        // fields.
        std::memset(m_panel, 0, DmeTimeField.offset + DmeTimeField.size);
        return;
    }
    // -1 marks no reading. It stays when no NAV source qualifies or when a value is not finite.
    qint16 distance = -1, speed = -1, time = -1;
    const quint8 source = var(DmeNavSelect)->getUInt8();
    const Var *nav = nullptr;
    static const Var Nav1[] = {Nav1DmeDistance, Nav1DmeSpeed, Nav1DmeTime};
    static const Var Nav2[] = {Nav2DmeDistance, Nav2DmeSpeed, Nav2DmeTime};
    // Select 1 reads NAV1 and select 0 reads NAV2, each only if that radio's power variable is
    // exactly 1; any other select value gives no source.
    if (source == 1 && var(Nav1Power)->getUInt8() == 1)
        nav = Nav1;
    else if (source == 0 && var(Nav2Power)->getUInt8() == 1)
        nav = Nav2;
    if (nav) {
        // Distance goes out in tenths: 12.34 becomes 123.4, which truncates to 123 and shows as
        // "123".
        truncateInto(var(nav[0])->getFloat() * 10.0f, &distance);
        truncateInto(var(nav[1])->getFloat(), &speed);
        truncateInto(var(nav[2])->getFloat(), &time);
    }
    // Numbers show when distance or speed is positive; time is then clamped to 0..99, so a -1 time
    // shows "00".
    if (distance > 0 || speed > 0) {
        snprintfSafe(at(m_panel, DmeDistanceField), DmeDistanceField.size, "%03d", std::clamp<int>(distance, 0, 999));
        snprintfSafe(at(m_panel, DmeSpeedField), DmeSpeedField.size, "%03d", std::clamp<int>(speed, 0, 999));
        snprintfSafe(at(m_panel, DmeTimeField), DmeTimeField.size, "%02d", std::clamp<int>(time, 0, 99));
    } else {
        snprintfSafe(at(m_panel, DmeDistanceField), DmeDistanceField.size, "---");
        snprintfSafe(at(m_panel, DmeSpeedField), DmeSpeedField.size, "---");
        snprintfSafe(at(m_panel, DmeTimeField), DmeTimeField.size, "--");
    }
}

void Panel::buildAdf()
{
    if (unitOn(AdfPower))
        snprintfSafe(at(m_panel, AdfField), AdfField.size, "%5u",
                     unsigned(std::min<quint32>(var(AdfFrequency)->getUInt32(), 19999)));
    else
        clear(m_panel, AdfField);
}

void Panel::buildTransponder()
{
    // Keeps bit 0, the transponder lamp, and clears the byte's other seven bits before the cases
    // below run.
    m_panel[XpdrLampByte] &= 0x01;
    if (!unitOn(XpdrSelect)) {
        snprintfSafe(at(m_panel, XpdrField), XpdrField.size, "     ");
        setBit(m_panel, XpdrLampByte, 0, false);
        return;
    }
    const quint8 mode = var(XpdrSelect)->getUInt8();
    // Codes above 9999 show as 9999; a code of 0 shows dashes.
    const int code = std::min<int>(var(XpdrCode)->getUInt16(), 9999);
    char *text = at(m_panel, XpdrField);
    switch (mode) {
    case 1:
    case 2:
        if (code > 0)
            snprintfSafe(text, XpdrField.size, " %04d", code);
        else
            snprintfSafe(text, XpdrField.size, " ----");
        setBit(m_panel, XpdrLampByte, 0, mode == 2);
        break;
    case 3:
        // Mode 3 puts an underscore before a space-padded code: 42 gives "_  42", where modes 1
        // and 2 give " 0042".
        if (code > 0)
            snprintfSafe(text, XpdrField.size, "_%4d", code);
        else
            snprintfSafe(text, XpdrField.size, " ----");
        setBit(m_panel, XpdrLampByte, 0, false);
        break;
    case 4:
        snprintfSafe(text, XpdrField.size, " 8888");
        setBit(m_panel, XpdrLampByte, 0, false);
        break;
    default:
        break;   // other modes leave the display and the lamp as they were
    }
}

void Panel::buildAutopilot()
{
    if (!unitOn(ApPower)) {
        std::memset(m_panel + ApAltField.offset, 0, PanelFrameSize - ApAltField.offset);
        return;
    }
    quint8 &lamps = m_panel[ApLampByte];
    // Clears bit 7 and keeps bits 0 to 6, so a Tristate status above 2 leaves its lamp as the last
    // frame had it.
    lamps &= 0x7F;
    for (int i = 0; i < 7; ++i) {
        const ApLamp &l = ApLamps[i];
        const quint8 status = var(flag(l.flag) ? l.altStatus : l.status)->getUInt8();
        if (l.rule == ApLamp::LowBit)
            setBit(&lamps, 0, quint8(i), status & 1);
        else if (status <= 2)
            setBit(&lamps, 0, quint8(i), status == 2 || (status == 1 && m_blinkPhase));
    }
    qint32 feet = 0, fpm = 0;
    // A non-finite value leaves the previous text. Otherwise altitude is held to 0..99999 and
    // vertical speed to -9999..9999, so 123456.7 shows "99999".
    if (truncateInto(var(ApAltFeet)->getFloat(), &feet))
        snprintfSafe(at(m_panel, ApAltField), ApAltField.size, "%5d", std::clamp(feet, 0, 99999));
    if (truncateInto(var(ApVsFpm)->getFloat(), &fpm))
        snprintfSafe(at(m_panel, ApVsField), ApVsField.size, "%5d", std::clamp(fpm, -9999, 9999));
}

void Panel::panelTest(int test)
{
    static const Field Fives[] = {AdfField, XpdrField, ApAltField, ApVsField};
    switch (test) {
    case TestAllOn:
        std::memset(m_panel, 0xFF, PanelFrameSize);
        snprintfSafe(at(m_panel, DmeSpeedField), DmeSpeedField.size, "888");
        snprintfSafe(at(m_panel, DmeDistanceField), DmeDistanceField.size, "888");
        snprintfSafe(at(m_panel, DmeTimeField), DmeTimeField.size, "88");
        for (const Field f : Fives)
            snprintfSafe(at(m_panel, f), f.size, "88888");
        break;
    case TestAllOff:
        std::memset(m_panel, 0, PanelFrameSize);
        break;
    case TestCounter: {
        // The counter as the display frame's pattern left it in this cycle.
        const quint32 c = m_testCounter;
        std::memset(m_panel, 0, PanelFrameSize);
        snprintfSafe(at(m_panel, DmeSpeedField), DmeSpeedField.size, "%03u", unsigned(c % 999));
        snprintfSafe(at(m_panel, DmeDistanceField), DmeDistanceField.size, "%03u", unsigned(c % 999));
        snprintfSafe(at(m_panel, DmeTimeField), DmeTimeField.size, "%02u", unsigned(c % 99));
        for (const Field f : Fives)
            snprintfSafe(at(m_panel, f), f.size, "%05u", unsigned(c % 99999));
        // The transponder lamp is on for the first 50 of every 100 cycles, and one AP lamp walks
        // bits 0 to 6 in steps of 50: c = 175 lights bit 3.
        setBit(m_panel, XpdrLampByte, 0, c % 100 < 50);
        setBit(m_panel, ApLampByte, quint8((c % 350) / 50), true);
        break;
    }
    default:
        break;
    }
}

void Panel::showPanelFrame(PanelView *view) const
{
    // Display events 8 to 11 are DME distance, speed, time and ADF, in Displays order.
    for (int i = 8; i <= 11; ++i)
        view->text(PanelView::Display, i, fieldText(m_panel, Displays[i].field));
    view->value(PanelView::Led, 10, bitOf(m_panel, XpdrLampByte, 0));
    view->text(PanelView::Display, 12, fieldText(m_panel, XpdrField));
    // LED events from 11 upward are the autopilot lamps, read from this frame.
    for (int i = 11; i < LedCount; ++i)
        view->value(PanelView::Led, i, bitOf(m_panel, Lamps[i].byte, Lamps[i].bit));
    view->text(PanelView::Display, 13, fieldText(m_panel, ApAltField));
    view->text(PanelView::Display, 14, fieldText(m_panel, ApVsField));
}

} // namespace DevTorvane_v4_00
