/*
 * Builds the 271 variable names once, in handle order: the name at index n is handle n. It also
 * defines the output frame's 36 lamps, each tied to a status variable, a rule and the panel bit
 * that carries it. The formatting helpers write the six-byte ADF text fields of the 19-byte frame.
 */
#include "service/boards/avionics/PelcorTables.h"

#include "common/SafeText.h"
#include "service/boards/avionics/BezelInputs.h"

#include <cstring>

namespace DevPelcor_v1_00 {

namespace {

// The 59 controls of each flight-display unit, in handle order.
const char *const DisplayControls[] = {
    "nav.knob.volume.encoder", "nav.knob.volume.push", "nav.switch.push", "nav.knob.large.encoder",
    "nav.knob.small.encoder", "nav.knob.push", "hdg.knob.encoder", "hdg.knob.push", "ap.ap.push", "ap.yd.push",
    "ap.hdg.push", "ap.nav.push", "ap.apr.push", "ap.vs.push", "ap.flc.push", "ap.fd.push", "ap.alt.push",
    "ap.vnv.push", "ap.bc.push", "ap.nose_up.push", "ap.nose_dn.push", "alt.knob.large.encoder",
    "alt.knob.small.encoder", "softkey1.push", "softkey2.push", "softkey3.push", "softkey4.push", "softkey5.push",
    "softkey6.push", "softkey7.push", "softkey8.push", "softkey9.push", "softkey10.push", "softkey11.push",
    "softkey12.push", "com.knob.volume.encoder", "com.knob.volume.push", "com.switch.event",
    "com.knob.large.encoder", "com.knob.small.encoder", "com.knob.push", "baro.knob.large.encoder",
    "crs.knob.small.encoder", "crs.knob.push", "joystick.up.push", "joystick.down.push", "joystick.left.push",
    "joystick.right.push", "joystick.center.push", "joystick.knob.encoder", "fms.direct_to.push", "fms.fpl.push",
    "fms.clr.event", "fms.menu.push", "fms.proc.push", "fms.ent.push", "fms.knob.large.encoder",
    "fms.knob.small.encoder", "fms.knob.push"};

// Each audio key has a push and a status variable; the lamps read the status ones.
const char *const AudioControls[] = {
    "com1_mic.push", "com1_mic.status", "com2_mic.push", "com2_mic.status", "com3_mic.push", "com3_mic.status",
    "com12.push", "com12.status", "pa.push", "pa.status", "mkr_mute.push", "mkr_mute.status", "dme.push",
    "dme.status", "adf.push", "adf.status", "aux.push", "aux.status", "man_sq.push", "man_sq.status",
    "isolate_pilot.push", "isolate_pilot.status", "com1.push", "com1.status", "com2.push", "com2.status",
    "com3.push", "com3.status", "tel.push", "tel.status", "spkr.push", "spkr.status", "hi_sens.push",
    "hi_sens.status", "nav1.push", "nav1.status", "nav2.push", "nav2.status", "play.push", "play.status",
    "isolate_copilot.push", "isolate_copilot.status", "pass.knob.copilot.encoder", "pass.knob.pilot.encoder",
    "pass.knob.push", "display_backup.push"};

const char *const AutopilotControls[] = {
    "hdg.push", "hdg.status", "hdg.knob.encoder", "hdg.knob.push", "apr.push", "apr.status", "bc.push",
    "bc.status", "nav.push", "nav.status", "crs1.knob.encoder", "crs1.knob.push", "fd.push", "fd.status",
    "bank.push", "bank.status", "xfr.push", "xfr.status", "active.push", "active.status", "yd.push", "yd.status",
    "alt.push", "alt.status", "alt_knob.encoder", "alt_knob.push", "vs.push", "vs.status", "vs_knob.encoder",
    "vnv.push", "vnv.status", "flc.push", "flc.status", "spd.push", "spd.status", "crs2.knob.encoder",
    "crs2.knob.push"};

const char *const AdfControls[] = {
    "power.select", "display.active.value", "display.standby.value", "adf.push", "bfo.push", "frq.push",
    "flt_et.push", "set_rst.push", "knob.large.encoder", "knob.small.encoder", "knob.push"};

// The unit's name, its list of controls and how many there are.
struct Unit
{
    const char *name;
    const char *const *controls;
    int count;
};

// This order fixes the handles: pfd1 0-58, pfd2 59-117, mfd 118-176, audio 177-222, ap 223-259,
// adf 260-270. The three display units share one control list but get 59 handles each.
const Unit Units[] = {
    {"pfd1", DisplayControls, int(std::size(DisplayControls))},
    {"pfd2", DisplayControls, int(std::size(DisplayControls))},
    {"mfd", DisplayControls, int(std::size(DisplayControls))},
    {"audio", AudioControls, int(std::size(AudioControls))},
    {"ap", AutopilotControls, int(std::size(AutopilotControls))},
    {"adf", AdfControls, int(std::size(AdfControls))},
};

// Joins "var:pelcor.", the unit and the control. For example, the ADF's first control gives
// "var:pelcor.adf.power.select" at handle 260. The assert checks the total of 59 × 3 + 46 + 37 +
// 11 = 271.
std::vector<QByteArray> makeNames()
{
    std::vector<QByteArray> names;
    for (const Unit &unit : Units) {
        for (int i = 0; i < unit.count; ++i)
            names.push_back(QByteArray("var:pelcor.") + unit.name + '.' + unit.controls[i]);
    }
    Q_ASSERT(names.size() == size_t(VariableCount));
    return names;
}

} // namespace

const std::vector<QByteArray> &variableNames()
{
    // Built on the first call and kept for the rest of the program, so the returned reference
    // stays valid.
    static const std::vector<QByteArray> names = makeNames();
    return names;
}

const char *const *variableNameArray()
{
    // Built once from variableNames() on the first call.
    static const std::vector<const char *> array = Bezel::pointersTo(variableNames());
    return array.data();
}

// Expands to the full variable names that LampRow::variable requires.
#define AP(NAME) "var:pelcor.ap." NAME
#define AUDIO(NAME) "var:pelcor.audio." NAME

// Autopilot lamps fill byte 0 and byte 1 bits 0-6 (15 lamps). Audio lamps fill bytes 2-4 (21
// lamps). "xfr.status" drives two lamps: 0.4 for value 0 and 0.5 for value 1.
const LampRow Lamps[36] = {
    {0, 0, AP("hdg.status"), LampRule::LitAt2, ConfigAutopilot},
    {0, 1, AP("apr.status"), LampRule::Blink, ConfigAutopilot},
    {0, 2, AP("nav.status"), LampRule::NonZero, ConfigAutopilot},
    {0, 3, AP("fd.status"), LampRule::LitAt1, ConfigAutopilot},
    {0, 4, AP("xfr.status"), LampRule::LitAt0, ConfigAutopilot},
    {0, 5, AP("xfr.status"), LampRule::LitAt1, ConfigAutopilot},
    {0, 6, AP("alt.status"), LampRule::NonZero, ConfigAutopilot},
    {0, 7, AP("vs.status"), LampRule::LitAt1, ConfigAutopilot},
    {1, 0, AP("flc.status"), LampRule::LitAt1, ConfigAutopilot},
    {1, 1, AP("bc.status"), LampRule::Blink, ConfigAutopilot},
    {1, 2, AP("bank.status"), LampRule::LitAt1, ConfigAutopilot},
    {1, 3, AP("active.status"), LampRule::LitAt1, ConfigAutopilot},
    {1, 4, AP("yd.status"), LampRule::LitAt1, ConfigAutopilot},
    {1, 5, AP("vnv.status"), LampRule::NonZero, ConfigAutopilot},
    {1, 6, AP("spd.status"), LampRule::Blink, ConfigAutopilot},
    {2, 0, AUDIO("com1_mic.status"), LampRule::LowBit, ConfigAudio},
    {2, 1, AUDIO("com2_mic.status"), LampRule::LowBit, ConfigAudio},
    {2, 2, AUDIO("com3_mic.status"), LampRule::LowBit, ConfigAudio},
    {2, 3, AUDIO("com12.status"), LampRule::LowBit, ConfigAudio},
    {2, 4, AUDIO("pa.status"), LampRule::LowBit, ConfigAudio},
    {2, 5, AUDIO("mkr_mute.status"), LampRule::LowBit, ConfigAudio},
    {2, 6, AUDIO("dme.status"), LampRule::LowBit, ConfigAudio},
    {2, 7, AUDIO("adf.status"), LampRule::LowBit, ConfigAudio},
    {3, 0, AUDIO("aux.status"), LampRule::LowBit, ConfigAudio},
    {3, 1, AUDIO("man_sq.status"), LampRule::LowBit, ConfigAudio},
    {3, 2, AUDIO("isolate_pilot.status"), LampRule::LowBit, ConfigAudio},
    {3, 3, AUDIO("com1.status"), LampRule::LowBit, ConfigAudio},
    {3, 4, AUDIO("com2.status"), LampRule::LowBit, ConfigAudio},
    {3, 5, AUDIO("com3.status"), LampRule::LowBit, ConfigAudio},
    {3, 6, AUDIO("tel.status"), LampRule::LowBit, ConfigAudio},
    {3, 7, AUDIO("spkr.status"), LampRule::LowBit, ConfigAudio},
    {4, 0, AUDIO("hi_sens.status"), LampRule::LowBit, ConfigAudio},
    {4, 1, AUDIO("nav1.status"), LampRule::LowBit, ConfigAudio},
    {4, 2, AUDIO("nav2.status"), LampRule::LowBit, ConfigAudio},
    {4, 3, AUDIO("play.status"), LampRule::LowBit, ConfigAudio},
    {4, 4, AUDIO("isolate_copilot.status"), LampRule::LowBit, ConfigAudio},
};

#undef AP
#undef AUDIO

void formatAdf(quint8 *field, qint32 value)
{
    // Integer division drops the last digit, so 3745 shows as "  374". The field holds five
    // characters and a zero byte; 1234567 gives 123456, cut to "12345".
    snprintfSafe(reinterpret_cast<char *>(field), FrameTextSize, "%5d", int(value / 10));
}

void formatCounter(quint8 *field, int number)
{
    // Pads with zeros, so 42 shows as "00042".
    snprintfSafe(reinterpret_cast<char *>(field), FrameTextSize, "%05d", number);
}

void blankAdf(quint8 *field)
{
    // The literal's five spaces and its terminating zero fill exactly FrameTextSize bytes.
    std::memcpy(field, "     ", FrameTextSize);
}

} // namespace DevPelcor_v1_00
