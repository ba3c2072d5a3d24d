/*
 * Holds the constant tables Panel walks: the catalogue variable names, each unit's report actions
 * and replays, and the bit, byte and field positions that map report bits, frame bits and frame
 * text to window event numbers. decode() takes Units in order. For each unit whose selector was
 * on, it runs the unit's Action rows; on a selector change while the unit's variable read 0, it
 * runs the unit's Replay rows. Lamps, Displays and Radios repeat offsets of the frames Panel
 * builds, so a position changed in one table has to change with its partner.
 */
#include "service/boards/radio_gauges/torvane/Tables.h"

#include <iterator>

namespace DevTorvane_v4_00 {

// There is one name per Var, in the enum's order, in an array sized VarCount like Panel's handle
// array.
const char *const VarNames[VarCount] = {
    "var:uni.electric.avionics.master.select",
    "var:uni.electric.avionics.bus.volts",
    "var:uni.failure.electric.fail.select",
    "var:uni.navigation.audio.power.select",
    "var:uni.navigation.com1.audio.push",
    "var:uni.navigation.com2.audio.push",
    "var:uni.navigation.nav1.audio.push",
    "var:uni.navigation.nav2.audio.push",
    "var:uni.navigation.dme.audio.push",
    "var:uni.navigation.marker.audio.push",
    "var:uni.navigation.adf.audio.push",
    "var:uni.navigation.com1.audio.status",
    "var:uni.navigation.com2.audio.status",
    "var:uni.navigation.nav1.audio.status",
    "var:uni.navigation.nav2.audio.status",
    "var:uni.navigation.dme.audio.status",
    "var:uni.navigation.marker.audio.status",
    "var:uni.navigation.adf.audio.status",
    "var:uni.navigation.marker.status",
    "var:uni.navigation.com1.power.select",
    "var:uni.navigation.com1.standby.push",
    "var:uni.navigation.com1.knob.inner.encoder",
    "var:uni.navigation.com1.knob.outer.encoder",
    "var:uni.navigation.com1.knob.push",
    "var:uni.navigation.com1.frequency.active.value",
    "var:uni.navigation.com1.frequency.standby.value",
    "var:uni.navigation.com2.power.select",
    "var:uni.navigation.com2.standby.push",
    "var:uni.navigation.com2.knob.inner.encoder",
    "var:uni.navigation.com2.knob.outer.encoder",
    "var:uni.navigation.com2.knob.push",
    "var:uni.navigation.com2.frequency.active.value",
    "var:uni.navigation.com2.frequency.standby.value",
    "var:uni.navigation.nav1.power.select",
    "var:uni.navigation.nav1.standby.push",
    "var:uni.navigation.nav1.knob.inner.encoder",
    "var:uni.navigation.nav1.knob.outer.encoder",
    "var:uni.navigation.nav1.knob.push",
    "var:uni.navigation.nav1.frequency.active.value",
    "var:uni.navigation.nav1.frequency.standby.value",
    "var:uni.navigation.nav2.power.select",
    "var:uni.navigation.nav2.standby.push",
    "var:uni.navigation.nav2.knob.inner.encoder",
    "var:uni.navigation.nav2.knob.outer.encoder",
    "var:uni.navigation.nav2.knob.push",
    "var:uni.navigation.nav2.frequency.active.value",
    "var:uni.navigation.nav2.frequency.standby.value",
    "var:uni.navigation.dme.power.select",
    "var:uni.navigation.dme.nav.select",
    "var:uni.navigation.nav1.dme.speed.knots",
    "var:uni.navigation.nav1.dme.distance.nm",
    "var:uni.navigation.nav1.dme.time.minutes",
    "var:uni.navigation.nav2.dme.speed.knots",
    "var:uni.navigation.nav2.dme.distance.nm",
    "var:uni.navigation.nav2.dme.time.minutes",
    "var:uni.navigation.adf.power.select",
    "var:uni.navigation.adf_active.knob_100.encoder",
    "var:uni.navigation.adf_active.knob_10.encoder",
    "var:uni.navigation.adf_active.knob_1.encoder",
    "var:uni.navigation.adf_active.knob_fract.encoder",
    "var:uni.navigation.adf.frequency_active.value",
    "var:uni.navigation.transponder.select",
    "var:uni.navigation.transponder.1000.encoder",
    "var:uni.navigation.transponder.100.encoder",
    "var:uni.navigation.transponder.10.encoder",
    "var:uni.navigation.transponder.1.encoder",
    "var:uni.navigation.transponder.frequency.value",
    "var:uni.navigation.ap.power.select",
    "var:uni.navigation.ap.active.push",
    "var:uni.navigation.ap.flight_director.push",
    "var:uni.navigation.ap.heading_lock.push",
    "var:uni.navigation.ap.nav1_hold.push",
    "var:uni.navigation.ap.approach_hold.push",
    "var:uni.navigation.ap.backcourse_hold.push",
    "var:uni.navigation.ap.vertical_hold.push",
    "var:uni.navigation.ap.altitude_lock.push",
    "var:uni.navigation.ap.vertical_hold.encoder",
    "var:uni.navigation.ap.altitude_lock.current.push",
    "var:uni.navigation.ap.altitude_lock.selected.push",
    "var:uni.navigation.ap.altitude_lock.encoder",
    "var:uni.navigation.ap.active.status",
    "var:uni.navigation.ap.flight_director.status",
    "var:uni.navigation.ap.heading_lock.status",
    "var:uni.navigation.ap.nav1_hold.status",
    "var:uni.navigation.ap.approach_hold.status",
    "var:uni.navigation.ap.backcourse_hold.status",
    "var:uni.navigation.ap.vertical_hold.status",
    "var:uni.navigation.ap.altitude_lock.status",
    "var:uni.navigation.ap.altitude_lock.feet",
    "var:uni.navigation.ap.vertical_hold.fpm",
};

namespace {

using A = Action;

// Byte 0 bit 0 is the audio selector (mask 0x01 in Units); bits 1 to 7 are the seven audio keys,
// each writing 1 to its push on a rising edge.
const Action AudioActions[] = {
    {A::Press, 0, 1, Com1AudioPush, 1}, {A::Press, 0, 2, Com2AudioPush, 1}, {A::Press, 0, 3, Nav1AudioPush, 1},
    {A::Press, 0, 4, Nav2AudioPush, 1}, {A::Press, 0, 5, DmeAudioPush, 1}, {A::Press, 0, 6, MarkerAudioPush, 1},
    {A::Press, 0, 7, AdfAudioPush, 1},
};
// These rows run only when the audio selector changes while its variable reads 0; each pushes a
// key whose status is on.
const Replay AudioReplays[] = {
    {Com1AudioStatus, Com1AudioPush}, {Com2AudioStatus, Com2AudioPush}, {Nav1AudioStatus, Nav1AudioPush},
    {Nav2AudioStatus, Nav2AudioPush}, {DmeAudioStatus, DmeAudioPush}, {MarkerAudioStatus, MarkerAudioPush},
    {AdfAudioStatus, AdfAudioPush},
};

// A COM or NAV radio: swap key, knob push, inner and outer knob.
#define RADIO_ACTIONS(NAME, BYTE)                                                                      \
    const Action NAME##Actions[] = {                                                                   \
        {A::Press, BYTE, 1, NAME##StandbyPush, 1}, {A::Press, BYTE, 2, NAME##KnobPush, 1},             \
        {A::Knob, BYTE + 1, 0, NAME##KnobInner, 1}, {A::Knob, BYTE + 2, 0, NAME##KnobOuter, 1},        \
    };
// Each radio takes three bytes: keys in BYTE (bit 0 power, bit 1 swap, bit 2 knob push), then
// inner and outer knob steps. COM1 at 1 uses bytes 1 to 3, which matches EncoderBytes 2 and 3.
RADIO_ACTIONS(Com1, 1)
RADIO_ACTIONS(Com2, 7)
RADIO_ACTIONS(Nav1, 4)
RADIO_ACTIONS(Nav2, 10)
#undef RADIO_ACTIONS

const Action DmeActions[] = {{A::Follow, 13, 1, DmeNavSelect, 0}};

// Byte 14 holds ADF power in bit 0 and the knob push in bit 1, which toggles the fraction flag;
// while the flag is set, byte 17 steps the fraction knob instead of the units knob. VarCount fills
// the toggle row's variable slot, which Toggle never reads.
const Action AdfActions[] = {
    {A::Knob, 15, 0, AdfKnob100, 1},
    {A::Knob, 16, 0, AdfKnob10, 1},
    {A::Knob, 17, 0, AdfKnob1, 1, AdfFractMode, AdfKnobFract, 1},
    {A::Toggle, 14, 1, VarCount, 0, AdfFractMode},
};

// Bytes 19 to 22 step the code digits from thousands down to units; byte 18's low four bits are
// the mode selector.
const Action XpdrActions[] = {
    {A::Knob, 19, 0, Xpdr1000, 1}, {A::Knob, 20, 0, Xpdr100, 1},
    {A::Knob, 21, 0, Xpdr10, 1}, {A::Knob, 22, 0, Xpdr1, 1},
};

// In byte 23, bit 0 is power and bits 1 to 7 are keys; bit 6 pushes VS hold or, in BC key mode,
// back-course hold. Bit 2 of byte 24 has two rows, a press and the step toggle, and both run on
// the same edge in table order. The knob row comes before the toggle, so that report's steps keep
// the old size of 10, or 100 with the flag set.
const Action ApActions[] = {
    {A::Press, 23, 1, ApActivePush, 1},
    {A::Press, 23, 2, ApHdgPush, 1},
    {A::Press, 23, 3, ApFdPush, 1},
    {A::Press, 23, 4, ApNavPush, 1},
    {A::Press, 23, 5, ApAprPush, 1},
    {A::Press, 23, 6, ApVsPush, 1, BcKeyMode, ApBcPush, 1},
    {A::Press, 23, 7, ApAltPush, 2},
    {A::Step, 24, 0, ApVsEncoder, 1},
    {A::Step, 24, 1, ApVsEncoder, -1},
    {A::Press, 24, 2, ApAltSelectedPush, 1},
    {A::Knob, 25, 0, ApAltEncoder, 10, AltStepMode, ApAltEncoder, 100},
    {A::Toggle, 24, 2, VarCount, 0, AltStepMode},
};
// The VS row reads and pushes the back-course pair in BC key mode, as the VS key does.
const Replay ApReplays[] = {
    {ApActiveStatus, ApActivePush}, {ApHdgStatus, ApHdgPush}, {ApFdStatus, ApFdPush},
    {ApNavStatus, ApNavPush}, {ApAprStatus, ApAprPush},
    {ApVsStatus, ApVsPush, BcKeyMode, ApBcStatus, ApBcPush},
    {ApAltStatus, ApAltPush},
};

// Expands to a table's pointer and its row count, the pair a Unit takes for its actions and for
// its replays.
#define ROWS(table) table, int(std::size(table))

} // namespace

// The transponder's digit knobs work while its own mode switch reads on, the
// selector that also lights its display.
const Unit Units[] = {
    {AudioPower, 0, 0x01, ROWS(AudioActions), ROWS(AudioReplays)},
    {Com1Power, 1, 0x01, ROWS(Com1Actions), nullptr, 0},
    {Com2Power, 7, 0x01, ROWS(Com2Actions), nullptr, 0},
    {Nav1Power, 4, 0x01, ROWS(Nav1Actions), nullptr, 0},
    {Nav2Power, 10, 0x01, ROWS(Nav2Actions), nullptr, 0},
    {DmePower, 13, 0x01, ROWS(DmeActions), nullptr, 0},
    {AdfPower, 14, 0x01, ROWS(AdfActions), nullptr, 0},
    {XpdrSelect, 18, 0x0F, ROWS(XpdrActions), nullptr, 0},
    {ApPower, 23, 0x01, ROWS(ApActions), ROWS(ApReplays)},
};
// decode() walks these nine units in this order on each report.
const int UnitCount = int(std::size(Units));

#undef ROWS

// Select events 0 to 8 are audio, COM1, COM2, NAV1, NAV2, DME power, DME source, ADF and AP power,
// each as byte and bit; the transponder's four-bit selector is not among them.
const Bit SelectBits[SelCount] = {
    {0, 0}, {1, 0}, {7, 0}, {4, 0}, {10, 0}, {13, 0}, {13, 1}, {14, 0}, {23, 0},
};

// A row's index is its Push event number, so reordering rows changes the events the window
// receives.
const Bit PushBits[PushCount] = {
    {0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {0, 6}, {0, 7},     // audio keys
    {1, 1}, {7, 1}, {4, 1}, {10, 1},                            // swap keys COM1, COM2, NAV1, NAV2
    {1, 2}, {7, 2}, {4, 2}, {10, 2},                            // knob pushes COM1, COM2, NAV1, NAV2
    {14, 1},                                                    // ADF knob push
    {23, 1}, {23, 3}, {23, 2}, {23, 4}, {23, 5}, {23, 6}, {23, 7}, // AP, FD, HDG, NAV, APR, BC, ALT
    {24, 0}, {24, 1}, {24, 2},                                  // VS up, VS down, altitude knob push
};

// Encoder events in order: COM1 inner and outer, COM2, NAV1, NAV2, ADF 100, 10 and 1, transponder
// 1000 down to 1, then the AP altitude knob.
const quint8 EncoderBytes[EncoderCount] = {2, 3, 8, 9, 5, 6, 11, 12, 15, 16, 17, 19, 20, 21, 22, 25};

// LED events 0 to 9 are display-frame bits (seven audio lamps, then three marker lamps), 10 is the
// transponder lamp and 11 to 17 are the AP lamps; the entries marked true are read from the panel
// frame.
const LampBit Lamps[LedCount] = {
    {false, 0, 0}, {false, 0, 1}, {false, 0, 2}, {false, 0, 3}, {false, 0, 4}, {false, 0, 5}, {false, 0, 6},
    {false, 0, 7}, {false, 1, 0}, {false, 1, 1},
    {true, XpdrLampByte, 0},
    {true, ApLampByte, 0}, {true, ApLampByte, 1}, {true, ApLampByte, 2}, {true, ApLampByte, 3},
    {true, ApLampByte, 4}, {true, ApLampByte, 5}, {true, ApLampByte, 6},
};

// Display events 0 to 7 are COM1, COM2, NAV1 and NAV2, each active then standby, at the same
// offsets as Radios; events 8 to 14 are panel-frame fields.
const DisplayField Displays[DisplayCount] = {
    {false, {2, 6}}, {false, {8, 6}}, {false, {26, 6}}, {false, {32, 6}},
    {false, {14, 6}}, {false, {20, 6}}, {false, {38, 6}}, {false, {44, 6}},
    {true, DmeDistanceField}, {true, DmeSpeedField}, {true, DmeTimeField}, {true, AdfField},
    {true, XpdrField}, {true, ApAltField}, {true, ApVsField},
};

// These offsets repeat Displays entries 0 to 7: buildDisplays() writes through this table and
// showDisplayFrame() reads through Displays.
const Radio Radios[4] = {
    {Com1Power, Com1Active, Com1Standby, {2, 6}, {8, 6}},
    {Com2Power, Com2Active, Com2Standby, {26, 6}, {32, 6}},
    {Nav1Power, Nav1Active, Nav1Standby, {14, 6}, {20, 6}},
    {Nav2Power, Nav2Active, Nav2Standby, {38, 6}, {44, 6}},
};

// Index i is display-frame byte 0 bit i, the same order as the audio keys and LED events 0 to 6.
const Var AudioLamps[7] = {
    Com1AudioStatus, Com2AudioStatus, Nav1AudioStatus, Nav2AudioStatus, DmeAudioStatus, MarkerAudioStatus,
    AdfAudioStatus,
};

// Index i drives ApLampByte bit i and LED event 11 + i. AP and FD show their status's low bit; the
// rest show 0 dark, 1 blinking and 2 steady. The VS lamp reads back-course status in BC key mode.
const ApLamp ApLamps[7] = {
    {ApActiveStatus, ApLamp::LowBit},
    {ApFdStatus, ApLamp::LowBit},
    {ApHdgStatus, ApLamp::Tristate},
    {ApNavStatus, ApLamp::Tristate},
    {ApAprStatus, ApLamp::Tristate},
    {ApVsStatus, ApLamp::Tristate, BcKeyMode, ApBcStatus},
    {ApAltStatus, ApLamp::Tristate},
};

} // namespace DevTorvane_v4_00
