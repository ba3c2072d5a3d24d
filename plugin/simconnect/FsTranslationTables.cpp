/*
 * Maps each catalogue variable id to the way the SimConnect plug-in serves it. Each TranslationRow
 * names a read handler, a write handler or both, along with the simulator variables, units, data
 * types, events, data words and arg that those handlers use. Rows sit in constexpr arrays per
 * VarGroup, and most are made by macros that expand one call into one or more rows on consecutive
 * ids. Groups whose panels differ in the MSFS builds carry a second row set. The Pelcor display
 * units' rows are built on first use by displayRows, which looks up script commands by name in
 * FsscriptTable, and fsTranslationTables returns every group as one list built once.
 */
#include "plugin/simconnect/FsTranslationTables.h"

#include "catalog/VarCatalog.h"
#include "plugin/core/CatalogIdentity.h"
#include "plugin/simconnect/FsSimConnectFsscriptTable.h"
#include "plugin/simconnect/SimConnectTypes.h"

#include <QByteArray>

#include <vector>

using namespace SimConnect;
using H = Handler;

namespace {

// ---- VarBase: the catalogue's own description and a loop-back area.

constexpr TranslationRow VarBaseGeneral[] = {
    {.id = 1, .read = H::ConstantText, .text = CatalogIdentity::Name},
    {.id = 2, .read = H::ConstantNumber, .arg = CatalogIdentity::Version},
    {.id = 3, .read = H::ConstantText, .text = CatalogIdentity::Date},
    {.id = 4, .read = H::ConstantText, .text = CatalogIdentity::Signature},
    {.id = 5, .read = H::LocalClock, .arg = ClockHour},
    {.id = 6, .read = H::LocalClock, .arg = ClockMinute},
    {.id = 7, .read = H::LocalClock, .arg = ClockSecond},
    {.id = 8, .read = H::LocalClock, .arg = ClockYear},
    {.id = 9, .read = H::LocalClock, .arg = ClockMonth},
    {.id = 10, .read = H::LocalClock, .arg = ClockDay},
    {.id = 11, .read = H::LocalClock, .arg = ClockDayOfWeek},
};

// Ids 12 to 23 pair StoredValue for both read and write, with no variable, event or arg, so each
// keeps only what a client last wrote; 24 sets neither handler.
constexpr TranslationRow VarBaseDummy[] = {
    {.id = 12, .read = H::StoredValue, .write = H::StoredValue},
    {.id = 13, .read = H::StoredValue, .write = H::StoredValue},
    {.id = 14, .read = H::StoredValue, .write = H::StoredValue},
    {.id = 15, .read = H::StoredValue, .write = H::StoredValue},
    {.id = 16, .read = H::StoredValue, .write = H::StoredValue},
    {.id = 17, .read = H::StoredValue, .write = H::StoredValue},
    {.id = 18, .read = H::StoredValue, .write = H::StoredValue},
    {.id = 19, .read = H::StoredValue, .write = H::StoredValue},
    {.id = 20, .read = H::StoredValue, .write = H::StoredValue},
    {.id = 21, .read = H::StoredValue, .write = H::StoredValue},
    {.id = 22, .read = H::StoredValue, .write = H::StoredValue},
    {.id = 23, .read = H::StoredValue, .write = H::StoredValue},
    {.id = 24}, // taken and dropped
};

// ---- Pelcor audio, autopilot and ADF panels. The Microsoft Flight Simulator
// builds send most pushes as script commands; Prepar3D has no events for them.

#define ZERO(ID) {.id = ID, .read = H::ConstantStatus}
// Expands to two rows on consecutive ids that share the local byte BYTE: the push id writes
// through LocalToggle and the next id reads it. TOGGLE(274, 0) gives 274 (write, arg 0) and 275
// (read, arg 0), so the id after each push is taken by the macro and must not appear again in the
// same table.
#define TOGGLE(PUSH, BYTE) {.id = PUSH, .write = H::LocalToggle, .arg = BYTE}, \
                           {.id = PUSH + 1, .read = H::LocalToggle, .arg = BYTE}
// A BooleanStatus read of one simulator variable, fetched as a 32-bit integer in Bool units; most
// odd ids between the audio pushes (277, 279, 281, ...) are these status reads.
#define IS_ONE(ID, VAR) {.id = ID, .read = H::BooleanStatus, .var = VAR, .units = "Bool", .varType = DATATYPE_INT32}
// A write-only row handing ScriptPress data 1 and the script command number in arg; COMMAND(286,
// 135) puts 135 in arg for id 286. It has no read handler, so the matching status comes from a
// separate row.
#define COMMAND(ID, NUMBER) {.id = ID, .write = H::ScriptPress, .data = 1, .arg = NUMBER}
// Reads IntercomStatus from two Enum variables fetched as INT32, the intercom mode and the
// intercom system state; WHO goes in arg, so 287 (WHO 0) and 307 (WHO 1) name the same two
// variables and differ only in arg.
#define INTERCOM(ID, WHO) \
    {.id = ID, .read = H::IntercomStatus, .var = "INTERCOM MODE", .units = "Enum", .varType = DATATYPE_INT32, \
     .arg = WHO, .var2 = "INTERCOM SYSTEM ACTIVE", .units2 = "Enum", .varType2 = DATATYPE_INT32}

// Shared by both audio sets so that the Prepar3D and MSFS rows agree id for id. The ids run from
// 267 to 307, and the TOGGLE calls use bytes 0 to 4, which matches the 5 in PelcorAudio's entry in
// Tables. COMMAND(286, 135) is the one script command that both sets keep.
#define AUDIO_READS                                                                                          \
    ZERO(267), ZERO(269), ZERO(271), ZERO(273), TOGGLE(274, 0), IS_ONE(277, "MARKER BEACON TEST MUTE"),       \
    IS_ONE(279, "DME SOUND"), IS_ONE(281, "ADF SOUND"), TOGGLE(282, 1), TOGGLE(284, 2), INTERCOM(287, 0),       \
    ZERO(289), ZERO(291), ZERO(293), TOGGLE(294, 3), IS_ONE(297, "SPEAKER ACTIVE"),                           \
    IS_ONE(299, "MARKER BEACON SENSITIVITY HIGH"), IS_ONE(301, "NAV SOUND:1"), IS_ONE(303, "NAV SOUND:2"),    \
    TOGGLE(304, 4), INTERCOM(307, 1), COMMAND(286, 135)

// The Prepar3D set: the shared constant, status and toggle rows plus the single command at 286;
// the other push ids have no row here.
constexpr TranslationRow PelcorAudio[] = {AUDIO_READS};
// The MSFS set adds script commands on push ids that the shared reads leave without a row, each
// just before its status: 276 before 277, 296 before 297, 306 before the intercom read at 307. 311
// adds a push past the shared range.
constexpr TranslationRow PelcorAudioMsfs[] = {
    AUDIO_READS, COMMAND(276, 125), COMMAND(278, 127), COMMAND(280, 129), COMMAND(296, 145), COMMAND(298, 147),
    COMMAND(300, 149), COMMAND(302, 151), COMMAND(306, 155), COMMAND(311, 158)};

// The autopilot status rows shared by both autopilot sets. 327 reads the maximum bank in Radians
// as FLOAT64 through BelowStatus with data 500. 342 and 346 read ScriptStatus with args 23 and 29
// instead of a variable. TOGGLE(328, 0) is the only local byte, which matches the 1 in PelcorAp's
// entry in Tables.
#define AP_READS                                                                                             \
    IS_ONE(313, "AUTOPILOT HEADING LOCK"), IS_ONE(317, "AUTOPILOT APPROACH HOLD"),                           \
    IS_ONE(319, "AUTOPILOT BACKCOURSE HOLD"), IS_ONE(321, "AUTOPILOT NAV1 LOCK"),                            \
    IS_ONE(325, "AUTOPILOT FLIGHT DIRECTOR ACTIVE"),                                                        \
    {.id = 327, .read = H::BelowStatus, .var = "AUTOPILOT MAX BANK", .units = "Radians",                      \
     .varType = DATATYPE_FLOAT64, .data = 500},                                                             \
    TOGGLE(328, 0), IS_ONE(331, "AUTOPILOT MASTER"), IS_ONE(333, "AUTOPILOT YAW DAMPER"),                     \
    IS_ONE(335, "AUTOPILOT ALTITUDE LOCK"), IS_ONE(339, "AUTOPILOT VERTICAL HOLD"),                           \
    {.id = 342, .read = H::ScriptStatus, .arg = 23}, IS_ONE(344, "AUTOPILOT FLIGHT LEVEL CHANGE"),           \
    {.id = 346, .read = H::ScriptStatus, .arg = 29}

// The Prepar3D autopilot set: the status rows plus the one LocalToggle write at 328; none of the
// other pushes has a row.
constexpr TranslationRow PelcorAp[] = {AP_READS};
// The MSFS set adds a command on each push id. The commands are not listed in id order, since 330
// and 337 come last. 340 is the only ScriptSplitEncoder, with command 25 in data and 26 in arg.
constexpr TranslationRow PelcorApMsfs[] = {
    AP_READS, COMMAND(312, 2), COMMAND(316, 4), COMMAND(318, 8), COMMAND(320, 6), COMMAND(324, 10),
    COMMAND(326, 12), COMMAND(332, 18), COMMAND(334, 20), COMMAND(338, 22), COMMAND(341, 24), COMMAND(343, 28),
    COMMAND(345, 30), COMMAND(330, 16), COMMAND(337, 33),
    {.id = 340, .write = H::ScriptSplitEncoder, .data = 25, .arg = 26}};

// The large knob steps the hundreds digit; the panel's other keys have no simulator event.
constexpr TranslationRow PelcorAdf[] = {
    ZERO(349),
    {.id = 350, .read = H::VariableRead, .var = "ADF ACTIVE FREQUENCY:1", .units = "Hz", .varType = DATATYPE_FLOAT32},
    {.id = 351, .read = H::VariableRead, .var = "ADF STANDBY FREQUENCY:1", .units = "Hz", .varType = DATATYPE_FLOAT32},
    {.id = 354, .write = H::EventPress, .event = "ADF1_RADIO_SWAP", .data = 1},
    {.id = 357, .write = H::Encoder, .event = "ADF_100_DEC", .event2 = "ADF_100_INC", .data = 1, .data2 = 1},
};

#undef ZERO
#undef TOGGLE
#undef IS_ONE
#undef COMMAND
#undef INTERCOM
#undef AUDIO_READS
#undef AP_READS

// ---- Dravel and Sornet bezels. The Prepar3D builds drive the simulator's GPS
// events, the unit told by the data word; the Microsoft Flight Simulator builds
// send script commands, the same for both Dravel units.

#define P_PRESS(ID, EVENT, DATA) {.id = ID, .write = H::EventPress, .event = EVENT, .data = DATA}
// An Encoder row with the decrement event and its data word in event/data and the increment side
// in event2/data2. The Dravel power and activate knobs use the same event on both sides, so only
// the data words tell the directions apart.
#define P_ENCODER(ID, DEC, INC, DEC_DATA, INC_DATA) \
    {.id = ID, .write = H::Encoder, .event = DEC, .event2 = INC, .data = DEC_DATA, .data2 = INC_DATA}
// A DownUpPress row with the down event and data in event/data and the up event and data in
// event2/data2. The Sornet menu key uses GPS_MENU_BUTTON for both and tells them apart by the DOWN
// and UP data words.
#define P_DOWN_UP(ID, DOWN, UP, DOWN_DATA, UP_DATA) \
    {.id = ID, .write = H::DownUpPress, .event = DOWN, .event2 = UP, .data = DOWN_DATA, .data2 = UP_DATA}
// These are the MSFS script rows. M_PRESS writes through ScriptPress, M_VALUE through
// ScriptCommand and M_DOWN through ScriptOnDown. Each puts the command number in arg and sets no
// data, unlike COMMAND's data 1.
#define M_PRESS(ID, COMMAND) {.id = ID, .write = H::ScriptPress, .arg = COMMAND}
// Used for every knob position: the Dravel power and activate knobs at B+1 and B+4, and the
// encoders at B+7, B+8, B+23 and B+24.
#define M_VALUE(ID, COMMAND) {.id = ID, .write = H::ScriptCommand, .arg = COMMAND}
// Used for the two keys that the Prepar3D set drives as separate down and up events, B+11
// (message) and B+20 (clear).
#define M_DOWN(ID, COMMAND) {.id = ID, .write = H::ScriptOnDown, .arg = COMMAND}

// Unit data words: plain, and the decrement / increment data of the power and activate knobs.
#define DRAVEL_P3D(B, PLAIN, DEC, INC, COM_SWAP, NAV_SWAP)                                  \
    P_PRESS(B, COM_SWAP, PLAIN),                                                           \
    P_ENCODER(B + 1, "GPS_POWER_BUTTON", "GPS_POWER_BUTTON", DEC, INC),                      \
    P_PRESS(B + 2, "GPS_POWER_BUTTON", PLAIN),                                               \
    P_PRESS(B + 3, NAV_SWAP, PLAIN),                                                         \
    P_ENCODER(B + 4, "GPS_ACTIVATE_BUTTON", "GPS_ACTIVATE_BUTTON", DEC, INC),                \
    P_PRESS(B + 5, "GPS_ACTIVATE_BUTTON", PLAIN),                                            \
    P_PRESS(B + 6, "GPS_BUTTON1", PLAIN),                                                    \
    P_ENCODER(B + 7, "GPS_BUTTON3", "GPS_BUTTON2", PLAIN, PLAIN),                            \
    P_ENCODER(B + 8, "GPS_BUTTON5", "GPS_BUTTON4", PLAIN, PLAIN),                            \
    P_PRESS(B + 9, "GPS_NEAREST_BUTTON", PLAIN),                                             \
    P_PRESS(B + 10, "GPS_OBS_BUTTON", PLAIN),                                                \
    P_DOWN_UP(B + 11, "GPS_MSG_BUTTON_DOWN", "GPS_MSG_BUTTON_UP", PLAIN, PLAIN),             \
    P_PRESS(B + 12, "GPS_FLIGHTPLAN_BUTTON", PLAIN),                                         \
    P_PRESS(B + 13, "GPS_VNAV_BUTTON", PLAIN),                                               \
    P_PRESS(B + 14, "GPS_PROCEDURE_BUTTON", PLAIN),                                          \
    P_PRESS(B + 15, "GPS_TERRAIN_BUTTON", PLAIN),                                            \
    P_PRESS(B + 16, "GPS_ZOOMIN_BUTTON", PLAIN),                                             \
    P_PRESS(B + 17, "GPS_ZOOMOUT_BUTTON", PLAIN),                                            \
    P_PRESS(B + 18, "GPS_DIRECTTO_BUTTON", PLAIN),                                           \
    P_PRESS(B + 19, "GPS_MENU_BUTTON", PLAIN),                                               \
    P_DOWN_UP(B + 20, "GPS_CLEAR_BUTTON_DOWN", "GPS_CLEAR_BUTTON_UP", PLAIN, PLAIN),         \
    P_PRESS(B + 21, "GPS_ENTER_BUTTON", PLAIN),                                              \
    P_PRESS(B + 22, "GPS_CURSOR_BUTTON", PLAIN),                                             \
    P_ENCODER(B + 23, "GPS_GROUP_KNOB_DEC", "GPS_GROUP_KNOB_INC", PLAIN, PLAIN),             \
    P_ENCODER(B + 24, "GPS_PAGE_KNOB_DEC", "GPS_PAGE_KNOB_INC", PLAIN, PLAIN)

// Covers the same 25 ids as DRAVEL_P3D, with commands 220 to 241 in key order for both units. B+2,
// B+5 and B+15 are bare ids with no handler: these are the power push, the activate push and the
// terrain key, which have events in the Prepar3D set but no command here.
#define DRAVEL_MSFS(B)                                                                       \
    M_PRESS(B, 220), M_VALUE(B + 1, 221), {.id = B + 2}, M_PRESS(B + 3, 222), M_VALUE(B + 4, 223), \
    {.id = B + 5}, M_PRESS(B + 6, 224), M_VALUE(B + 7, 225), M_VALUE(B + 8, 226), M_PRESS(B + 9, 227), \
    M_PRESS(B + 10, 228), M_DOWN(B + 11, 229), M_PRESS(B + 12, 230), M_PRESS(B + 13, 231),      \
    M_PRESS(B + 14, 232), {.id = B + 15}, M_PRESS(B + 16, 233), M_PRESS(B + 17, 234),            \
    M_PRESS(B + 18, 235), M_PRESS(B + 19, 236), M_DOWN(B + 20, 237), M_PRESS(B + 21, 238),       \
    M_PRESS(B + 22, 239), M_VALUE(B + 23, 240), M_VALUE(B + 24, 241)

// Seven ids from B to B+6. The large knob has GPS_BUTTON2 as decrement and GPS_BUTTON3 as
// increment, the opposite order of DRAVEL_P3D's B+7 row. The menu key sends one event for both
// down and up, told apart by the DOWN and UP data words.
#define SORNET_P3D(B, PLAIN, DOWN, UP)                                                       \
    P_ENCODER(B, "GPS_BUTTON2", "GPS_BUTTON3", PLAIN, PLAIN),                                \
    P_PRESS(B + 1, "GPS_BUTTON1", PLAIN),                                                    \
    P_DOWN_UP(B + 2, "GPS_MENU_BUTTON", "GPS_MENU_BUTTON", DOWN, UP),                        \
    P_PRESS(B + 3, "GPS_DIRECTTO_BUTTON", PLAIN),                                            \
    P_ENCODER(B + 4, "GPS_PAGE_KNOB_DEC", "GPS_PAGE_KNOB_INC", PLAIN, PLAIN),                \
    P_ENCODER(B + 5, "GPS_GROUP_KNOB_DEC", "GPS_GROUP_KNOB_INC", PLAIN, PLAIN),              \
    P_PRESS(B + 6, "GPS_CURSOR_BUTTON", PLAIN)

// Seven consecutive commands starting at C. SORNET_MSFS(75, 242) maps ids 75..81 to commands
// 242..248, and the second unit (82, 249) continues with 249..255, so the two Sornet units get
// different commands.
#define SORNET_MSFS(B, C)                                                                    \
    M_VALUE(B, C), M_PRESS(B + 1, C + 1), M_VALUE(B + 2, C + 2), M_PRESS(B + 3, C + 3),       \
    M_VALUE(B + 4, C + 4), M_VALUE(B + 5, C + 5), M_VALUE(B + 6, C + 6)

// Dravel unit 1 takes ids 25 to 49 with data word 0 for plain presses and 2 and 4 for the knobs'
// decrement and increment. Unit 2 takes 50 to 74 with 8, 10 and 12, so id 51 sends
// GPS_POWER_BUTTON with 10 when turned down and 12 when turned up. Each unit also has its own COM
// and NAV swap events.
constexpr TranslationRow DravelU1[] = {DRAVEL_P3D(25, 0, 2, 4, "COM_STBY_RADIO_SWAP", "NAV1_RADIO_SWAP")};
constexpr TranslationRow DravelU2[] = {DRAVEL_P3D(50, 8, 10, 12, "COM2_RADIO_SWAP", "NAV2_RADIO_SWAP")};
// Both Dravel MSFS sets expand the same command numbers; only the base id differs.
constexpr TranslationRow DravelU1Msfs[] = {DRAVEL_MSFS(25)};
constexpr TranslationRow DravelU2Msfs[] = {DRAVEL_MSFS(50)};
// The Sornet units follow at 75..81 and 82..88 and again use data words 0/2/4 and 8/10/12. The
// display units start right after them at 89.
constexpr TranslationRow SornetU1[] = {SORNET_P3D(75, 0, 2, 4)};
constexpr TranslationRow SornetU2[] = {SORNET_P3D(82, 8, 10, 12)};
constexpr TranslationRow SornetU1Msfs[] = {SORNET_MSFS(75, 242)};
constexpr TranslationRow SornetU2Msfs[] = {SORNET_MSFS(82, 249)};

#undef P_PRESS
#undef P_ENCODER
#undef P_DOWN_UP
#undef M_PRESS
#undef M_VALUE
#undef M_DOWN
#undef DRAVEL_P3D
#undef DRAVEL_MSFS
#undef SORNET_P3D
#undef SORNET_MSFS

// ---- Universal block, Avionics.

constexpr TranslationRow UniAvionics[] = {
    {.id = 360, .write = H::Encoder, .event = "KOHLSMAN_DEC", .event2 = "KOHLSMAN_INC"},
    {.id = 361, .write = H::Encoder, .event = "ATTITUDE_BARS_POSITION_DOWN", .event2 = "ATTITUDE_BARS_POSITION_UP"},
    {.id = 362, .write = H::EventPress, .event = "ATTITUDE_CAGE_BUTTON"},
    {.id = 363, .write = H::Encoder, .event = "GYRO_DRIFT_DEC", .event2 = "GYRO_DRIFT_INC"},
    {.id = 364, .write = H::EventPress, .event = "GYRO_DRIFT_SET"},
    {.id = 365, .read = H::VariableRead, .var = "GYRO DRIFT ERROR", .units = "Degrees", .varType = DATATYPE_FLOAT32},
    {.id = 366, .write = H::Encoder, .event = "HEADING_BUG_DEC", .event2 = "HEADING_BUG_INC"},
    {.id = 367, .write = H::EventFromVariable, .var = "PLANE HEADING DEGREES GYRO", .units = "Degrees",
     .varType = DATATYPE_INT32, .event = "HEADING_BUG_SET"},
    {.id = 368, .read = H::VariableRead, .var = "PLANE HEADING DEGREES GYRO", .units = "Degrees",
     .varType = DATATYPE_FLOAT32},
    {.id = 369, .read = H::StoredSelection, .write = H::StoredSelection, .arg = 0},
    {.id = 370, .read = H::StoredSelection, .write = H::StoredSelection, .arg = 1},
    {.id = 371, .read = H::StoredSelection, .write = H::StoredSelection, .arg = 2},
    {.id = 372, .read = H::StoredSelection, .write = H::StoredSelection, .arg = 3},
    {.id = 373, .read = H::StoredSelection, .write = H::StoredSelection, .arg = 4},
    {.id = 374, .read = H::StoredSelection, .write = H::StoredSelection, .arg = 5},
    {.id = 375, .read = H::StoredSelection, .write = H::StoredSelection, .arg = 6},
    {.id = 376, .read = H::StoredSelection, .write = H::StoredSelection, .arg = 7},
    {.id = 377, .read = H::StoredSelection, .write = H::StoredSelection, .arg = 8},
    {.id = 378, .read = H::StoredSelection, .write = H::StoredSelection, .arg = 9},
};

// ---- Universal block, Controls: axes drive the surfaces through the axis-set
// events; the primary surfaces take the axis with its sign inverted.

constexpr int Bipolar = 0, Unipolar = 1;

// An axis row reads the surface variable as FLOAT64 and writes through AxisSet with SCALE in data,
// OFFSET in data2, Bipolar or Unipolar in arg, and the named Conversion. The brakes use Unipolar
// with 32766 and -16383. The ailerons, elevator and rudder use Bipolar with -16384 and 0. The trim
// rows use scale 100 for aileron and rudder and 16384 for elevator.
#define AXIS(ID, VAR, UNITS, CONVERSION, EVENT, RANGE, SCALE, OFFSET)                                          \
    {.id = ID, .read = H::VariableRead, .write = H::AxisSet, .var = VAR, .units = UNITS,                        \
     .varType = DATATYPE_FLOAT64, .event = EVENT, .data = SCALE, .data2 = OFFSET, .arg = RANGE,                 \
     .conversion = Conversion::CONVERSION}
// A GearDownStatus read of one gear leg's position in Percent as FLOAT64. 394 to 396 cover the
// three legs, and 397 reads all three together through GearTransition.
#define GEAR(ID, VAR) \
    {.id = ID, .read = H::GearDownStatus, .var = VAR, .units = "Percent", .varType = DATATYPE_FLOAT64}

// Ids 379 to 400 in order. Flaps at 388 write through AxisSet with no variable, while 389 and 390
// read the left and right flaps separately. The parking brake at 381 writes through
// SetWhenDifferent with the FixedData flag and data 0.
constexpr TranslationRow UniControls[] = {
    AXIS(379, "AILERON POSITION", "Position", None, "AILERON_SET", Bipolar, -16384, 0),
    AXIS(380, "AILERON TRIM PCT", "Percent", PercentToUnit, "AILERON_TRIM_SET", Bipolar, 100, 0),
    {.id = 381, .read = H::SwitchStatus, .write = H::SetWhenDifferent, .var = "BRAKE PARKING POSITION",
     .units = "Bool", .varType = DATATYPE_INT64, .event = "PARKING_BRAKES", .data = 0, .flags = FixedData},
    AXIS(382, "BRAKE LEFT POSITION", "Position", None, "AXIS_LEFT_BRAKE_SET", Unipolar, 32766, -16383),
    AXIS(383, "BRAKE RIGHT POSITION", "Position", None, "AXIS_RIGHT_BRAKE_SET", Unipolar, 32766, -16383),
    AXIS(384, "ELEVATOR POSITION", "Position", None, "ELEVATOR_SET", Bipolar, -16384, 0),
    AXIS(385, "ELEVATOR TRIM PCT", "Percent", PercentToUnit, "ELEVATOR_TRIM_SET", Bipolar, 16384, 0),
    {.id = 386, .write = H::EventPress, .event = "ELEV_TRIM_DN"},
    {.id = 387, .write = H::EventPress, .event = "ELEV_TRIM_UP"},
    {.id = 388, .write = H::AxisSet, .event = "FLAPS_SET", .data = 16384, .arg = Unipolar},
    {.id = 389, .read = H::VariableRead, .var = "TRAILING EDGE FLAPS LEFT PERCENT", .units = "Percent over 100",
     .varType = DATATYPE_FLOAT64},
    {.id = 390, .read = H::VariableRead, .var = "TRAILING EDGE FLAPS RIGHT PERCENT", .units = "Percent over 100",
     .varType = DATATYPE_FLOAT64},
    AXIS(391, "RECIP ENG COWL FLAP POSITION:1", "Percent", PercentToUnit, "COWLFLAP1_SET", Unipolar, 16384, 0),
    AXIS(392, "RECIP ENG COWL FLAP POSITION:2", "Percent", PercentToUnit, "COWLFLAP2_SET", Unipolar, 16384, 0),
    {.id = 393, .write = H::SelectThroughToggle, .var = "GEAR HANDLE POSITION", .units = "Bool",
     .event = "GEAR_TOGGLE"},
    GEAR(394, "GEAR LEFT POSITION"),
    GEAR(395, "GEAR CENTER POSITION"),
    GEAR(396, "GEAR RIGHT POSITION"),
    {.id = 397, .read = H::GearTransition, .var = "GEAR LEFT POSITION", .units = "Percent",
     .varType = DATATYPE_FLOAT64, .var2 = "GEAR CENTER POSITION", .var3 = "GEAR RIGHT POSITION"},
    AXIS(398, "RUDDER POSITION", "Position", None, "RUDDER_SET", Bipolar, -16384, 0),
    AXIS(399, "RUDDER TRIM PCT", "Percent", PercentToUnit, "RUDDER_TRIM_SET", Bipolar, 100, 0),
    {.id = 400, .write = H::EventPress, .event = "AUTO_THROTTLE_TO_GA"},
};

#undef AXIS
#undef GEAR

// ---- Universal block, Engine and Failure. Every engine row exists for engine 1
// and engine 2 (the next id, index ":2").

#define GAUGE(ID, VAR, UNITS) \
    {.id = ID, .read = H::VariableRead, .var = VAR ":1", .units = UNITS, .varType = DATATYPE_FLOAT32}, \
    {.id = ID + 1, .read = H::VariableRead, .var = VAR ":2", .units = UNITS, .varType = DATATYPE_FLOAT32}
// Like GAUGE but a SwitchStatus read fetched as INT64, again one row per engine. Adjacent string
// literals join, so VAR ":1" becomes one name such as "PROP AUTO FEATHER ARMED:1".
#define STATE(ID, VAR, UNITS) \
    {.id = ID, .read = H::SwitchStatus, .var = VAR ":1", .units = UNITS, .varType = DATATYPE_INT64}, \
    {.id = ID + 1, .read = H::SwitchStatus, .var = VAR ":2", .units = UNITS, .varType = DATATYPE_INT64}
// Two LeverSet rows per lever, each engine with its own axis event. Both read and write the lever
// position in Percent through PercentToUnit. KIND goes in arg as Mixture (0) or WithReverse (1),
// so LEVER(422, ...) fills 422 for engine 1 and 423 for engine 2.
#define LEVER(ID, VAR, EVENT1, EVENT2, KIND) \
    {.id = ID, .read = H::VariableRead, .write = H::LeverSet, .var = VAR ":1", .units = "Percent", \
     .varType = DATATYPE_FLOAT32, .event = EVENT1, .arg = KIND, .conversion = Conversion::PercentToUnit}, \
    {.id = ID + 1, .read = H::VariableRead, .write = H::LeverSet, .var = VAR ":2", .units = "Percent", \
     .varType = DATATYPE_FLOAT32, .event = EVENT2, .arg = KIND, .conversion = Conversion::PercentToUnit}
// One switch read with SwitchStatus and written through SelectThroughToggle with its toggle event.
// It is used alone where the table has a single engine's switch (430, 517).
#define SWITCH_ONE(ID, VAR, EVENT) \
    {.id = ID, .read = H::SwitchStatus, .write = H::SelectThroughToggle, .var = VAR, .units = "Bool", \
     .varType = DATATYPE_INT64, .event = EVENT}
// Two SWITCH_ONE rows with the engine index appended to the variable and a separate toggle event
// per engine; SWITCH(431, ...) fills 431 and 432.
#define SWITCH(ID, VAR, EVENT1, EVENT2) SWITCH_ONE(ID, VAR ":1", EVENT1), SWITCH_ONE(ID + 1, VAR ":2", EVENT2)
// One row per engine, with N stringized into every name. MAGNETO(435, 1) reads RECIP ENG LEFT
// MAGNETO:1 and, as var2, RECIP ENG RIGHT MAGNETO:1 through MagnetoPosition. MagnetoSet writes
// with MAGNETO1_SET and SET_STARTER1_HELD and names GENERAL ENG STARTER:1 both as writeVar and as
// var3. Unlike the other engine macros it takes a single id, so 435 and 436 are engines 1 and 2.
#define MAGNETO(ID, N) \
    {.id = ID, .read = H::MagnetoPosition, .write = H::MagnetoSet, .var = "RECIP ENG LEFT MAGNETO:" #N, \
     .units = "Bool", .varType = DATATYPE_INT64, .event = "MAGNETO" #N "_SET", .event2 = "SET_STARTER" #N "_HELD", \
     .var2 = "RECIP ENG RIGHT MAGNETO:" #N, .writeVar = "GENERAL ENG STARTER:" #N, .writeUnits = "Bool", \
     .var3 = "GENERAL ENG STARTER:" #N}

// The values that LEVER puts in arg: the mixture levers use Mixture, and the propeller and
// throttle levers use WithReverse.
constexpr int Mixture = 0, WithReverse = 1;

// Ids 422 to 517 with no gaps: each paired macro takes two ids and MAGNETO takes one. GAUGE rows
// read FLOAT32 and STATE rows read INT64. 501 and 502 are ConstantStatus rows with no variable.
constexpr TranslationRow UniEngine[] = {
    LEVER(422, "GENERAL ENG MIXTURE LEVER POSITION", "AXIS_MIXTURE1_SET", "AXIS_MIXTURE2_SET", Mixture),
    LEVER(424, "GENERAL ENG PROPELLER LEVER POSITION", "AXIS_PROPELLER1_SET", "AXIS_PROPELLER2_SET", WithReverse),
    LEVER(426, "GENERAL ENG THROTTLE LEVER POSITION", "AXIS_THROTTLE1_SET", "AXIS_THROTTLE2_SET", WithReverse),
    {.id = 428, .read = H::SwitchStatus, .write = H::EventWithValue, .var = "ENG ANTI ICE:1", .units = "Bool",
     .varType = DATATYPE_INT64, .event = "ANTI_ICE_SET_ENG1"},
    {.id = 429, .read = H::SwitchStatus, .write = H::EventWithValue, .var = "ENG ANTI ICE:2", .units = "Bool",
     .varType = DATATYPE_INT64, .event = "ANTI_ICE_SET_ENG2"},
    SWITCH_ONE(430, "PANEL AUTO FEATHER SWITCH:1", "TOGGLE_AUTOFEATHER_ARM"),
    SWITCH(431, "PROP FEATHERED", "TOGGLE_FEATHER_SWITCH_1", "TOGGLE_FEATHER_SWITCH_2"),
    STATE(433, "PROP AUTO FEATHER ARMED", "Bool"),
    MAGNETO(435, 1), MAGNETO(436, 2),
    SWITCH(437, "GENERAL ENG STARTER", "TOGGLE_STARTER1", "TOGGLE_STARTER2"),
    SWITCH(439, "GENERAL ENG FUEL VALVE", "TOGGLE_FUEL_VALVE_ENG1", "TOGGLE_FUEL_VALVE_ENG2"),
    SWITCH(441, "GENERAL ENG FUEL PUMP ON", "TOGGLE_ELECT_FUEL_PUMP1", "TOGGLE_ELECT_FUEL_PUMP2"),
    GAUGE(443, "GENERAL ENG RPM", "RPM"),
    GAUGE(445, "ENG MANIFOLD PRESSURE", "Inches of mercury"),
    STATE(447, "RECIP ENG ALTERNATE AIR POSITION", "Position"),
    GAUGE(449, "RECIP ENG COOLANT RESERVOIR PERCENT", "Percent"),
    GAUGE(451, "ENG TORQUE", "Foot pounds"),
    STATE(453, "GENERAL ENG COMBUSTION", "Bool"),
    GAUGE(455, "ENG EXHAUST GAS TEMPERATURE", "Celsius"),
    GAUGE(457, "RECIP ENG TURBINE INLET TEMPERATURE", "Celsius"),
    GAUGE(459, "ENG CYLINDER HEAD TEMPERATURE", "Celsius"),
    GAUGE(461, "ENG OIL TEMPERATURE", "Celsius"),
    GAUGE(463, "RECIP ENG RADIATOR TEMPERATURE", "Celsius"),
    GAUGE(465, "GENERAL ENG OIL PRESSURE", "Psi"),
    GAUGE(467, "GENERAL ENG OIL LEAKED PERCENT", "Percent"),
    STATE(469, "RECIP ENG FUEL AVAILABLE", "Bool"),
    GAUGE(471, "ENG FUEL FLOW PPH", "Pounds per hour"),
    GAUGE(473, "GENERAL ENG FUEL PRESSURE", "Psf"),
    GAUGE(475, "TURB ENG N1", "Percent"),
    GAUGE(477, "TURB ENG N2", "Percent"),
    GAUGE(479, "TURB ENG CORRECTED N1", "Percent"),
    GAUGE(481, "TURB ENG CORRECTED N2", "Percent"),
    GAUGE(483, "TURB ENG CORRECTED FF", "Pounds per hour"),
    GAUGE(485, "TURB ENG MAX TORQUE PERCENT", "Percent"),
    GAUGE(487, "TURB ENG PRESSURE RATIO", "Ratio"),
    GAUGE(489, "TURB ENG ITT", "Celsius"),
    STATE(491, "TURB ENG AFTERBURNER", "Bool"),  // served as the float 1.0
    GAUGE(493, "TURB ENG JET THRUST", "Pounds"),
    GAUGE(495, "TURB ENG BLEED AIR", "Psi"),
    GAUGE(497, "TURB ENG FUEL FLOW PPH", "Pounds per hour"),
    STATE(499, "TURB ENG FUEL AVAILABLE", "Bool"),
    {.id = 501, .read = H::ConstantStatus}, {.id = 502, .read = H::ConstantStatus},
    GAUGE(503, "TURB ENG REVERSE NOZZLE PERCENT", "Percent"),
    GAUGE(505, "TURB ENG VIBRATION", "Number"),
    GAUGE(507, "PROP RPM", "RPM"),
    GAUGE(509, "PROP MAX RPM PERCENT", "Percent"),
    GAUGE(511, "PROP THRUST", "Pounds"),
    GAUGE(513, "PROP BETA", "Radians"),
    GAUGE(515, "PROP SYNC DELTA LEVER", "Position"),
    SWITCH_ONE(517, "PROP SYNC ACTIVE:1", "TOGGLE_PROPELLER_SYNC"),
};

// A failure write toggles the simulator's failure whatever the value.
constexpr TranslationRow UniFailure[] = {
    {.id = 518, .read = H::VariableRead, .write = H::EventPress, .var = "ENG FAILED:1", .units = "Bool",
     .varType = DATATYPE_INT64, .event = "TOGGLE_ENGINE1_FAILURE"},
    {.id = 519, .read = H::VariableRead, .write = H::EventPress, .var = "ENG FAILED:2", .units = "Bool",
     .varType = DATATYPE_INT64, .event = "TOGGLE_ENGINE2_FAILURE"},
};

#undef GAUGE
#undef STATE
#undef LEVER
#undef SWITCH_ONE
#undef SWITCH
#undef MAGNETO

// ---- Universal block, Electric. Switches are brought to the written position
// by their toggles; some writes compare with other variables than their reads.

#define ELECTRIC(ID, VAR, UNITS) \
    {.id = ID, .read = H::VariableRead, .var = VAR, .units = UNITS, .varType = DATATYPE_FLOAT32}
// A master switch reads VAR, but its SelectThroughToggle write names STATE as writeVar, which can
// differ. 412 reads AVIONICS MASTER SWITCH and writes with AVIONICS MASTER SWITCH:1. 415 and 416
// both read GENERAL ENG MASTER ALTERNATOR:1, but 415 writes with the unindexed name and a
// different toggle event.
#define MASTER(ID, VAR, STATE, EVENT) \
    {.id = ID, .read = H::SwitchStatus, .write = H::SelectThroughToggle, .var = VAR, .units = "Bool", \
     .varType = DATATYPE_INT64, .event = EVENT, .writeVar = STATE, .writeUnits = "Bool"}

// Ids 401 to 421 in order. 404, 413 and 414 carry the Fs2020Read flag. 413 and 414 also name a
// second variable, the main bus voltage or amps, which 402 and 403 read on their own.
constexpr TranslationRow UniElectric[] = {
    ELECTRIC(401, "ELECTRICAL TOTAL LOAD AMPS", "Amperes"),
    ELECTRIC(402, "ELECTRICAL MAIN BUS VOLTAGE", "Volts"),
    ELECTRIC(403, "ELECTRICAL MAIN BUS AMPS", "Amperes"),
    {.id = 404, .read = H::SwitchStatus, .var = "ELECTRICAL BATTERY IS CHARGING", .units = "Bool",
     .varType = DATATYPE_INT64, .flags = Fs2020Read},
    MASTER(405, "ELECTRICAL MASTER BATTERY", "ELECTRICAL MASTER BATTERY", "TOGGLE_MASTER_BATTERY"),
    ELECTRIC(406, "ELECTRICAL BATTERY LOAD", "Amperes"),
    ELECTRIC(407, "ELECTRICAL BATTERY VOLTAGE", "Volts"),
    ELECTRIC(408, "ELECTRICAL HOT BATTERY BUS AMPS", "Amperes"),
    ELECTRIC(409, "ELECTRICAL HOT BATTERY BUS VOLTAGE", "Volts"),
    ELECTRIC(410, "ELECTRICAL BATTERY BUS AMPS", "Amperes"),
    ELECTRIC(411, "ELECTRICAL BATTERY BUS VOLTAGE", "Volts"),
    MASTER(412, "AVIONICS MASTER SWITCH", "AVIONICS MASTER SWITCH:1", "TOGGLE_AVIONICS_MASTER"),
    {.id = 413, .read = H::VariableRead, .var = "ELECTRICAL BUS VOLTAGE:1", .units = "Volts",
     .varType = DATATYPE_FLOAT32, .flags = Fs2020Read, .var2 = "ELECTRICAL MAIN BUS VOLTAGE", .units2 = "Volts",
     .varType2 = DATATYPE_FLOAT32},
    {.id = 414, .read = H::VariableRead, .var = "ELECTRICAL AVIONICS BUS AMPS", .units = "Amperes",
     .varType = DATATYPE_FLOAT32, .flags = Fs2020Read, .var2 = "ELECTRICAL MAIN BUS AMPS", .units2 = "Amperes",
     .varType2 = DATATYPE_FLOAT32},
    MASTER(415, "GENERAL ENG MASTER ALTERNATOR:1", "GENERAL ENG MASTER ALTERNATOR", "TOGGLE_MASTER_ALTERNATOR"),
    MASTER(416, "GENERAL ENG MASTER ALTERNATOR:1", "GENERAL ENG MASTER ALTERNATOR:1", "TOGGLE_ALTERNATOR1"),
    ELECTRIC(417, "ELECTRICAL GENALT BUS AMPS:1", "Amperes"),
    ELECTRIC(418, "ELECTRICAL GENALT BUS VOLTAGE:1", "Volts"),
    MASTER(419, "GENERAL ENG MASTER ALTERNATOR:2", "GENERAL ENG MASTER ALTERNATOR:2", "TOGGLE_ALTERNATOR2"),
    ELECTRIC(420, "ELECTRICAL GENALT BUS AMPS:2", "Amperes"),
    ELECTRIC(421, "ELECTRICAL GENALT BUS VOLTAGE:2", "Volts"),
};

#undef ELECTRIC
#undef MASTER

// ---- Universal block, Fuel. A tank's quantity is served as capacity x level
// and set through its own quantity variable.

#define TANK(CAPACITY_ID, NAME)                                                                                 \
    {.id = CAPACITY_ID, .read = H::VariableRead, .var = "FUEL TANK " NAME " CAPACITY", .units = "Gallons",      \
     .varType = DATATYPE_FLOAT32},                                                                              \
    {.id = CAPACITY_ID + 1, .read = H::ProductRead, .write = H::SetVariable, .var = "FUEL TANK " NAME " CAPACITY", \
     .units = "Gallons", .varType = DATATYPE_FLOAT32, .var2 = "FUEL TANK " NAME " LEVEL",                      \
     .units2 = "Percent Over 100", .varType2 = DATATYPE_FLOAT32, .writeVar = "FUEL TANK " NAME " QUANTITY",    \
     .writeUnits = "Gallons"}
// A plain VariableRead whose type the caller chooses; the three fuel warnings use it with Bool
// units fetched as INT64.
#define LOW_BYTE(ID, VAR, UNITS, TYPE) {.id = ID, .read = H::VariableRead, .var = VAR, .units = UNITS, .varType = TYPE}
// A fuel selector read as an Enum fetched as INT32 and written through SetWhenDifferent with the
// selector's own set event. Unlike the parking brake row, it has no FixedData flag.
#define SELECTOR(ID, VAR, EVENT) \
    {.id = ID, .read = H::VariableRead, .write = H::SetWhenDifferent, .var = VAR, .units = "Enum", \
     .varType = DATATYPE_INT32, .event = EVENT}

// Ids 520 to 541. Each TANK takes two ids: TANK(526, "LEFT AUX") gives 526, the LEFT AUX capacity
// in Gallons, and 527, which ProductRead reads from that capacity and the LEFT AUX level in
// Percent Over 100, and which SetVariable writes to FUEL TANK LEFT AUX QUANTITY in Gallons. The
// eight tanks take 526 to 541.
constexpr TranslationRow UniFuel[] = {
    {.id = 520, .read = H::VariableRead, .var = "FUEL WEIGHT PER GALLON", .units = "Pounds", .varType = DATATYPE_FLOAT32},
    SELECTOR(521, "FUEL TANK SELECTOR:1", "FUEL_SELECTOR_SET"),
    SELECTOR(522, "FUEL TANK SELECTOR:2", "FUEL_SELECTOR_2_SET"),
    LOW_BYTE(523, "WARNING FUEL", "Bool", DATATYPE_INT64),
    LOW_BYTE(524, "WARNING FUEL LEFT", "Bool", DATATYPE_INT64),
    LOW_BYTE(525, "WARNING FUEL RIGHT", "Bool", DATATYPE_INT64),
    TANK(526, "LEFT AUX"), TANK(528, "LEFT MAIN"), TANK(530, "LEFT TIP"), TANK(532, "CENTER"),
    TANK(534, "CENTER2"), TANK(536, "RIGHT AUX"), TANK(538, "RIGHT MAIN"), TANK(540, "RIGHT TIP"),
};

#undef TANK
#undef LOW_BYTE
#undef SELECTOR

// ---- Universal block, General: the simulator's date and clock. The day is
// the Zulu day of the year, whatever the name says.

constexpr TranslationRow UniGeneral[] = {
    {.id = 542, .read = H::VariableRead, .write = H::EventWithValue, .var = "ZULU DAY OF YEAR", .units = "Number",
     .varType = DATATYPE_INT32, .event = "ZULU_DAY_SET"},
    {.id = 543, .read = H::VariableRead, .write = H::ClockSet, .var = "LOCAL TIME", .units = "Seconds",
     .varType = DATATYPE_INT32, .event = "CLOCK_HOURS_SET", .event2 = "CLOCK_MINUTES_SET"},
    {.id = 544, .read = H::VariableRead, .write = H::ClockSet, .var = "ZULU TIME", .units = "Seconds",
     .varType = DATATYPE_INT32, .event = "ZULU_HOURS_SET", .event2 = "ZULU_MINUTES_SET"},
};

// ---- Universal block, Light: switches brought to the written position by their toggles.

#define LIGHT(ID, VAR, EVENT) \
    {.id = ID, .read = H::SwitchStatus, .write = H::SelectThroughToggle, .var = VAR, .units = "Bool", .event = EVENT}

// LIGHT sets no varType, so these ten rows (545 to 554) keep TranslationRow's default data type,
// and each writes through its own toggle event.
constexpr TranslationRow UniLight[] = {
    LIGHT(545, "LIGHT NAV", "TOGGLE_NAV_LIGHTS"),
    LIGHT(546, "LIGHT BEACON", "TOGGLE_BEACON_LIGHTS"),
    LIGHT(547, "LIGHT LANDING", "LANDING_LIGHTS_TOGGLE"),
    LIGHT(548, "LIGHT TAXI", "TOGGLE_TAXI_LIGHTS"),
    LIGHT(549, "LIGHT STROBE", "STROBES_TOGGLE"),
    LIGHT(550, "LIGHT PANEL", "PANEL_LIGHTS_TOGGLE"),
    LIGHT(551, "LIGHT RECOGNITION", "TOGGLE_RECOGNITION_LIGHTS"),
    LIGHT(552, "LIGHT WING", "TOGGLE_WING_LIGHTS"),
    LIGHT(553, "LIGHT LOGO", "TOGGLE_LOGO_LIGHTS"),
    LIGHT(554, "LIGHT CABIN", "TOGGLE_CABIN_LIGHTS"),
};

#undef LIGHT

// ---- Universal block, Miscellaneous: cabin pressurization and cabin signs.

constexpr TranslationRow UniMiscellaneous[] = {
    {.id = 555, .read = H::VariableRead, .var = "PRESSURIZATION CABIN ALTITUDE", .units = "Feet",
     .varType = DATATYPE_FLOAT64},
    {.id = 556, .write = H::Encoder, .event = "KEY_PRESSURIZATION_PRESSURE_ALT_DEC",
     .event2 = "KEY_PRESSURIZATION_PRESSURE_ALT_INC"},
    {.id = 557, .write = H::Accept},
    {.id = 558, .read = H::VariableRead, .var = "PRESSURIZATION CABIN ALTITUDE GOAL", .units = "Feet",
     .varType = DATATYPE_FLOAT64},
    {.id = 559, .write = H::Encoder, .event = "PRESSURIZATION_CLIMB_RATE_DEC", .event2 = "PRESSURIZATION_CLIMB_RATE_INC"},
    {.id = 560, .read = H::VariableRead, .var = "PRESSURIZATION CABIN ALTITUDE RATE", .units = "Feet per second",
     .varType = DATATYPE_FLOAT64, .conversion = Conversion::PerSecondToPerMinute},
    {.id = 561, .write = H::SetWhenDifferent, .var = "PRESSURIZATION DUMP SWITCH", .units = "Bool",
     .event = "PRESSURIZATION_PRESSURE_DUMP_SWTICH", .data = 0, .flags = FixedData},
    {.id = 562, .read = H::VariableRead, .var = "PRESSURIZATION PRESSURE DIFFERENTIAL", .units = "Psf",
     .varType = DATATYPE_FLOAT64, .conversion = Conversion::PsfToPsi},
    {.id = 563, .read = H::SwitchStatus, .write = H::SelectThroughToggle, .var = "CABIN NO SMOKING ALERT SWITCH",
     .units = "Bool", .event = "CABIN_NO_SMOKING_ALERT_SWITCH_TOGGLE"},
    {.id = 564, .read = H::SwitchStatus, .write = H::SelectThroughToggle, .var = "CABIN SEATBELTS ALERT SWITCH",
     .units = "Bool", .event = "CABIN_SEATBELTS_ALERT_SWITCH_TOGGLE"},
};

// ---- Universal block, Plane: flight data; writing a flight value moves the
// user aircraft. Unit texts differ between rows on purpose: each is its own registration.

#define FLIGHT(ID, VAR, UNITS, TYPE) {.id = ID, .read = H::VariableRead, .var = VAR, .units = UNITS, .varType = TYPE}
// A flight value both read by VariableRead and written by SetVariable on the same variable and
// units, always as FLOAT64. 765 reads PLANE HEADING DEGREES MAGNETIC without a write, and 771
// reads and writes it.
#define SET_FLIGHT(ID, VAR, UNITS) \
    {.id = ID, .read = H::VariableRead, .write = H::SetVariable, .var = VAR, .units = UNITS, .varType = DATATYPE_FLOAT64}
// A read-only SwitchStatus in Bool units fetched as INT64. The name was undefined after the engine
// block, so this one-row form does not clash with that pair form.
#define SWITCH(ID, VAR) {.id = ID, .read = H::SwitchStatus, .var = VAR, .units = "Bool", .varType = DATATYPE_INT64}
// Like SWITCH but also written through SelectThroughToggle with the deice toggle event.
#define DEICE(ID, VAR, EVENT) \
    {.id = ID, .read = H::SwitchStatus, .write = H::SelectThroughToggle, .var = VAR, .units = "Bool", \
     .varType = DATATYPE_INT64, .event = EVENT}

// Ids 747 to 781 in order. 760 compares radio height with decision height through AboveStatus. 777
// to 779 are ConstantStatus rows with no variable. 780 writes pitot heat through SetWhenDifferent
// with KEY_PITOT_HEAT_SET and no FixedData flag.
constexpr TranslationRow UniPlane[] = {
    {.id = 747, .read = H::SwitchStatus, .var = "SIM ON GROUND", .units = "Bool", .varType = DATATYPE_INT32},
    SET_FLIGHT(748, "AIRSPEED TRUE", "Knots"),
    FLIGHT(749, "AIRSPEED INDICATED", "Knots", DATATYPE_FLOAT64),
    FLIGHT(750, "AIRSPEED BARBER POLE", "Knots", DATATYPE_FLOAT32),
    FLIGHT(751, "AIRSPEED MACH", "Mach", DATATYPE_FLOAT32),
    SET_FLIGHT(752, "PLANE ALTITUDE", "Feet"),
    SET_FLIGHT(753, "GROUND ALTITUDE", "feet"),
    FLIGHT(754, "INDICATED ALTITUDE", "Feet", DATATYPE_FLOAT64),
    FLIGHT(755, "KOHLSMAN SETTING MB", "Millibars", DATATYPE_FLOAT64),
    FLIGHT(756, "KOHLSMAN SETTING HG", "inHg", DATATYPE_FLOAT64),
    FLIGHT(757, "RADIO HEIGHT", "Feet", DATATYPE_FLOAT64),
    {.id = 758, .write = H::Encoder, .event = "DECREASE_DECISION_HEIGHT", .event2 = "INCREASE_DECISION_HEIGHT"},
    FLIGHT(759, "DECISION HEIGHT", "Feet", DATATYPE_FLOAT64),
    {.id = 760, .read = H::AboveStatus, .var = "RADIO HEIGHT", .units = "Feet", .varType = DATATYPE_FLOAT64,
     .var2 = "DECISION HEIGHT", .units2 = "Feet", .varType2 = DATATYPE_FLOAT64},
    SET_FLIGHT(761, "PLANE PITCH DEGREES", "Degrees"),
    SET_FLIGHT(762, "PLANE BANK DEGREES", "Degrees"),
    FLIGHT(763, "ATTITUDE BARS POSITION", "Percent over 100", DATATYPE_FLOAT64),
    FLIGHT(764, "WISKEY COMPASS INDICATION DEGREES", "Degrees", DATATYPE_FLOAT64),
    FLIGHT(765, "PLANE HEADING DEGREES MAGNETIC", "Degrees", DATATYPE_FLOAT64),
    SET_FLIGHT(766, "PLANE LATITUDE", "Degrees"),
    SET_FLIGHT(767, "PLANE LONGITUDE", "Degrees"),
    FLIGHT(768, "ATTITUDE INDICATOR PITCH DEGREES", "Degrees", DATATYPE_FLOAT64),
    FLIGHT(769, "ATTITUDE INDICATOR BANK DEGREES", "Degrees", DATATYPE_FLOAT64),
    SET_FLIGHT(770, "PLANE HEADING DEGREES TRUE", "Degree"),
    SET_FLIGHT(771, "PLANE HEADING DEGREES MAGNETIC", "Degrees"),
    FLIGHT(772, "PLANE HEADING DEGREES GYRO", "Degrees", DATATYPE_FLOAT64),
    FLIGHT(773, "MAGVAR", "Degree", DATATYPE_FLOAT64),
    DEICE(774, "PROP DEICE SWITCH:1", "TOGGLE_PROPELLER_DEICE"),
    DEICE(775, "STRUCTURAL DEICE SWITCH", "TOGGLE_STRUCTURAL_DEICE"),
    FLIGHT(776, "SUCTION PRESSURE", "inHg", DATATYPE_FLOAT64),
    {.id = 777, .read = H::ConstantStatus},
    {.id = 778, .read = H::ConstantStatus},
    {.id = 779, .read = H::ConstantStatus},
    {.id = 780, .read = H::SwitchStatus, .write = H::SetWhenDifferent, .var = "PITOT HEAT", .units = "Bool",
     .varType = DATATYPE_INT64, .event = "KEY_PITOT_HEAT_SET"},
    SWITCH(781, "STALL WARNING"),
};

#undef FLIGHT
#undef SET_FLIGHT
#undef SWITCH
#undef DEICE

// ---- Universal block, Simulator: which simulator and build serve the clients,
// and the simulation's own controls.

constexpr TranslationRow UniSimulator[] = {
    {.id = 782, .read = H::ConstantNumber, .arg = 1},
    {.id = 783, .read = H::SimulatorIdentity, .arg = 0},
    {.id = 784, .read = H::SimulatorIdentity, .arg = 1},
    {.id = 785, .read = H::SimulatorIdentity, .arg = 2},
    {.id = 786, .read = H::SimulatorIdentity, .arg = 3},
    {.id = 787, .read = H::LinkField, .arg = 0},
    {.id = 788, .read = H::LinkField, .arg = 1},
    {.id = 789, .read = H::LinkField, .write = H::EventWithValue, .event = "SIM_RATE", .arg = 2},
    {.id = 790, .read = H::LinkField, .write = H::EventWithValue, .event = "PAUSE_SET", .arg = 3},
    {.id = 791, .read = H::VariableRead, .write = H::EventWithValue, .var = "IS LATITUDE LONGITUDE FREEZE ON",
     .units = "Bool", .varType = DATATYPE_INT32, .event = "FREEZE_LATITUDE_LONGITUDE_SET"},
    {.id = 792, .write = H::FlightLoad},
};

// ---- Universal block, Navigation: the radios' selector bytes and the autopilot.
// The catalogue spells "airspeeed" with three e.

constexpr quint8 NavigationPowerBytes[11] = {1, 1, 1, 1, 1, 1, 0, 0, 1, 0, 1};

// A navigation selector byte, read and written through StoredSelection with BYTE in arg. Bytes 0
// to 10 each appear once, which matches the eleven values of NavigationPowerBytes and the 11 in
// this group's entry in Tables.
#define STORED(ID, BYTE) {.id = ID, .read = H::StoredSelection, .write = H::StoredSelection, .arg = BYTE}
// A read-only Bool status fetched as INT64, with the handler given by name: SwitchStatus,
// PositiveStatus, ModeStatus or AirspeedHoldStatus.
#define STATUS(ID, HANDLER, VAR) {.id = ID, .read = H::HANDLER, .var = VAR, .units = "Bool", .varType = DATATYPE_INT64}
#define VALUE(ID, VAR, UNITS, TYPE) {.id = ID, .read = H::VariableRead, .var = VAR, .units = UNITS, .varType = TYPE}
// A write-only EventPress with its data word. Most autopilot mode pushes pass 1; AP_MASTER and the
// radio, marker and ident pushes pass 0.
#define PRESS(ID, EVENT, DATA) {.id = ID, .write = H::EventPress, .event = EVENT, .data = DATA}
// An Encoder with DEC in event and INC in event2 and no data words, unlike the panel encoders
// above.
#define ENCODER(ID, DEC, INC) {.id = ID, .write = H::Encoder, .event = DEC, .event2 = INC}
// A StateFirst write: OFF_EVENT and OFF_DATA go in event/data, and ON_EVENT and ON_DATA in
// event2/data2, next to the Bool state variable. 708 leaves the first event null. 709 names
// AP_AIRSPEED_SET on both sides, told apart by data 1 and 0.
#define STATE_FIRST(ID, VAR, OFF_EVENT, OFF_DATA, ON_EVENT, ON_DATA) \
    {.id = ID, .write = H::StateFirst, .var = VAR, .units = "Bool", .varType = DATATYPE_INT64, .event = OFF_EVENT, \
     .event2 = ON_EVENT, .data = OFF_DATA, .data2 = ON_DATA}
// An EventFromVariable write: it sends the event built from VAR read as FLOAT64. 736 takes its
// value from AUTOPILOT MACH HOLD VAR, the same variable that AP_MACH_VAR_SET sets.
#define CURRENT(ID, VAR, UNITS, EVENT) \
    {.id = ID, .write = H::EventFromVariable, .var = VAR, .units = UNITS, .varType = DATATYPE_FLOAT64, .event = EVENT}

// A read row with an explicit handler and arg. DividedRead takes 1000 for the COM and NAV
// frequencies and 100 for the ADF ones. StationPosition takes 0, 1 or 2 to tell apart the rows
// that share one LATLONALT variable. NeedleRead and DmeSpeed take 0.
#define READ(ID, HANDLER, VAR, UNITS, TYPE, ARG) \
    {.id = ID, .read = H::HANDLER, .var = VAR, .units = UNITS, .varType = TYPE, .arg = ARG}
// A swap push with data 0. Each radio lists its swap twice, for example 573 and 576 for COM 1, and
// BASE+2 and BASE+5 in NAV_RADIO.
#define SWAP_PRESS(ID, EVENT) PRESS(ID, EVENT, 0)
// Fills BASE-4 to BASE+34 except BASE-3, which the STORED row just before each call provides.
// NAV_RADIO(1, 590, 0) fills 586 and 588..624 around STORED(587, 3), and NAV 2 at 629 fills 625
// and 627..663 around STORED(626, 4). N is stringized into every name, as in NAV ACTIVE
// FREQUENCY:1. BASE+31 reads DmeTime from the DME distance and the DME speed together.
#define NAV_RADIO(N, BASE, GS_BASE)                                                                             \
    STATUS(BASE - 4, SwitchStatus, "NAV HAS NAV:" #N),                                                      \
    PRESS(BASE - 2, "RADIO_VOR" #N "_IDENT_TOGGLE", 0),                                                      \
    STATUS(BASE - 1, SwitchStatus, "NAV SOUND:" #N),                                                         \
    READ(BASE, DividedRead, "NAV ACTIVE FREQUENCY:" #N, "Number", DATATYPE_INT32, 1000),                       \
    READ(BASE + 1, DividedRead, "NAV STANDBY FREQUENCY:" #N, "Number", DATATYPE_INT32, 1000),                  \
    SWAP_PRESS(BASE + 2, "NAV" #N "_RADIO_SWAP"),                                                             \
    ENCODER(BASE + 3, "NAV" #N "_RADIO_WHOLE_DEC", "NAV" #N "_RADIO_WHOLE_INC"),                               \
    ENCODER(BASE + 4, "NAV" #N "_RADIO_FRACT_DEC", "NAV" #N "_RADIO_FRACT_INC"),                               \
    SWAP_PRESS(BASE + 5, "NAV" #N "_RADIO_SWAP"),                                                             \
    VALUE(BASE + 6, "NAV RADIAL:" #N, "Degrees", DATATYPE_FLOAT64),                                            \
    VALUE(BASE + 7, "NAV RADIAL ERROR:" #N, "Degrees", DATATYPE_FLOAT64),                                      \
    ENCODER(BASE + 8, "VOR" #N "_OBI_DEC", "VOR" #N "_OBI_INC"),                                               \
    {.id = BASE + 9, .write = H::EventFromVariable, .var = "PLANE HEADING DEGREES GYRO", .units = "Degrees",   \
     .varType = DATATYPE_INT32, .event = "VOR" #N "_SET"},                                                     \
    VALUE(BASE + 10, "NAV OBS:" #N, "Degrees", DATATYPE_FLOAT64),                                              \
    VALUE(BASE + 11, "NAV MAGVAR:" #N, "Degrees", DATATYPE_FLOAT64),                                           \
    VALUE(BASE + 12, "NAV TOFROM:" #N, "Number", DATATYPE_INT32),                                              \
    READ(BASE + 13, StationPosition, "NAV VOR LATLONALT:" #N, "", DATATYPE_LATLONALT, 0),                      \
    READ(BASE + 14, StationPosition, "NAV VOR LATLONALT:" #N, "", DATATYPE_LATLONALT, 1),                      \
    READ(BASE + 15, StationPosition, "NAV VOR LATLONALT:" #N, "", DATATYPE_LATLONALT, 2),                      \
    VALUE(BASE + 16, "NAV NAME:" #N, "Number", DATATYPE_STRING32),                                             \
    VALUE(BASE + 17, "NAV IDENT:" #N, "Number", DATATYPE_STRING8),                                             \
    VALUE(BASE + 18, "NAV BACK COURSE FLAGS:" #N, "Number", DATATYPE_INT32),                                   \
    STATUS(BASE + 19, PositiveStatus, "NAV HAS GLIDE SLOPE:" #N),                                              \
    VALUE(BASE + 20, "NAV GS FLAG:" #N, "Number", DATATYPE_INT32),                                             \
    READ(BASE + 21, NeedleRead, "HSI GSI NEEDLE:" #N, "Number", DATATYPE_INT32, 0),                            \
    READ(BASE + 22, StationPosition, "NAV GS LATLONALT:" #N, "", DATATYPE_LATLONALT, 0),                       \
    READ(BASE + 23, StationPosition, "NAV GS LATLONALT:" #N, "", DATATYPE_LATLONALT, 1),                       \
    READ(BASE + 24, StationPosition, "NAV GS LATLONALT:" #N, "", DATATYPE_LATLONALT, 2),                       \
    STATUS(BASE + 25, SwitchStatus, "NAV HAS LOCALIZER:" #N),                                                  \
    READ(BASE + 26, NeedleRead, "HSI CDI NEEDLE:" #N, "Number", DATATYPE_INT32, 0),                            \
    VALUE(BASE + 27, "NAV LOCALIZER:" #N, "Degrees", DATATYPE_FLOAT64),                                        \
    STATUS(BASE + 28, SwitchStatus, "NAV HAS DME:" #N),                                                        \
    VALUE(BASE + 29, "NAV DME:" #N, "Nautical miles", DATATYPE_FLOAT64),                                       \
    READ(BASE + 30, DmeSpeed, "NAV DMESPEED:" #N, "Knots", DATATYPE_FLOAT64, 0),                               \
    {.id = BASE + 31, .read = H::DmeTime, .var = "NAV DME:" #N, .units = "Nautical miles",                     \
     .varType = DATATYPE_FLOAT64, .var2 = "NAV DMESPEED:" #N, .units2 = "Knots", .varType2 = DATATYPE_FLOAT64}, \
    READ(BASE + 32, StationPosition, "NAV DME LATLONALT:" #N, "", DATATYPE_LATLONALT, 0),                      \
    READ(BASE + 33, StationPosition, "NAV DME LATLONALT:" #N, "", DATATYPE_LATLONALT, 1),                      \
    READ(BASE + 34, StationPosition, "NAV DME LATLONALT:" #N, "", DATATYPE_LATLONALT, 2)
// The active ADF digit rows (677 to 680) write through ActiveAdfEncoder with ADF STANDBY
// AVAILABLE:1 as their variable. 685 to 688 drive the same four event pairs as plain Encoder rows
// with no variable.
#define ACTIVE_ADF(ID, DEC, INC) \
    {.id = ID, .write = H::ActiveAdfEncoder, .var = "ADF STANDBY AVAILABLE:1", .units = "Bool", \
     .varType = DATATYPE_INT64, .event = DEC, .event2 = INC}

// Every id from 565 to 746 appears once, though the rows are not strictly in id order (587 comes
// before 586). COM transmit 569 and 578 use BuildPress with the radio's select event and
// PILOT_TRANSMITTER_SET, with data 0 for COM 1 and 1 for COM 2. 712 and 746 drive the same
// AP_SPD_VAR encoder pair.
constexpr TranslationRow UniNavigation[] = {
    STORED(565, 0),
    PRESS(566, "COM_RECEIVE_ALL_TOGGLE", 0),
    STATUS(567, SwitchStatus, "COM RECEIVE ALL"),
    STORED(568, 1),
    {.id = 569, .write = H::BuildPress, .event = "COM1_TRANSMIT_SELECT", .event2 = "PILOT_TRANSMITTER_SET",
     .data = 0, .data2 = 0},
    STATUS(570, SwitchStatus, "COM TRANSMIT:1"),
    READ(571, DividedRead, "COM ACTIVE FREQUENCY:1", "Number", DATATYPE_INT32, 1000),
    READ(572, DividedRead, "COM STANDBY FREQUENCY:1", "Number", DATATYPE_INT32, 1000),
    SWAP_PRESS(573, "COM_STBY_RADIO_SWAP"),
    ENCODER(574, "COM_RADIO_WHOLE_DEC", "COM_RADIO_WHOLE_INC"),
    ENCODER(575, "COM_RADIO_FRACT_DEC", "COM_RADIO_FRACT_INC"),
    SWAP_PRESS(576, "COM_STBY_RADIO_SWAP"),
    STORED(577, 2),
    {.id = 578, .write = H::BuildPress, .event = "COM2_TRANSMIT_SELECT", .event2 = "PILOT_TRANSMITTER_SET",
     .data = 1, .data2 = 1},
    STATUS(579, SwitchStatus, "COM TRANSMIT:2"),
    READ(580, DividedRead, "COM ACTIVE FREQUENCY:2", "Number", DATATYPE_INT32, 1000),
    READ(581, DividedRead, "COM STANDBY FREQUENCY:2", "Number", DATATYPE_INT32, 1000),
    SWAP_PRESS(582, "COM2_RADIO_SWAP"),
    ENCODER(583, "COM2_RADIO_WHOLE_DEC", "COM2_RADIO_WHOLE_INC"),
    ENCODER(584, "COM2_RADIO_FRACT_DEC", "COM2_RADIO_FRACT_INC"),
    SWAP_PRESS(585, "COM2_RADIO_SWAP"),
    STORED(587, 3),
    NAV_RADIO(1, 590, 0),
    STORED(626, 4),
    NAV_RADIO(2, 629, 0),
    STORED(664, 5), STORED(665, 6), STORED(666, 7),
    PRESS(667, "RADIO_DME1_IDENT_TOGGLE", 0),
    STATUS(668, SwitchStatus, "DME SOUND"),
    PRESS(669, "MARKER_SOUND_TOGGLE", 0),
    STATUS(670, SwitchStatus, "MARKER SOUND"),
    VALUE(671, "MARKER BEACON STATE", "Enum", DATATYPE_INT64),
    STORED(672, 8),
    STATUS(673, SwitchStatus, "ADF AVAILABLE"),
    READ(674, DividedRead, "ADF ACTIVE FREQUENCY:1", "Number", DATATYPE_INT32, 100),
    {.id = 675, .write = H::Accept}, {.id = 676, .write = H::Accept},
    ACTIVE_ADF(677, "ADF_100_DEC", "ADF_100_INC"),
    ACTIVE_ADF(678, "ADF_10_DEC", "ADF_10_INC"),
    ACTIVE_ADF(679, "ADF_1_DEC", "ADF_1_INC"),
    ACTIVE_ADF(680, "ADF_FRACT_DEC_CARRY", "ADF_FRACT_INC_CARRY"),
    STATUS(681, SwitchStatus, "ADF STANDBY AVAILABLE"),
    READ(682, DividedRead, "ADF STANDBY FREQUENCY:1", "Number", DATATYPE_INT32, 100),
    {.id = 683, .write = H::Accept}, {.id = 684, .write = H::Accept},
    ENCODER(685, "ADF_100_DEC", "ADF_100_INC"),
    ENCODER(686, "ADF_10_DEC", "ADF_10_INC"),
    ENCODER(687, "ADF_1_DEC", "ADF_1_INC"),
    ENCODER(688, "ADF_FRACT_DEC_CARRY", "ADF_FRACT_INC_CARRY"),
    SWAP_PRESS(689, "ADF1_RADIO_SWAP"),
    PRESS(690, "RADIO_ADF_IDENT_TOGGLE", 0),
    STATUS(691, SwitchStatus, "ADF SOUND:1"),
    VALUE(692, "ADF RADIAL:1", "Degrees", DATATYPE_FLOAT64),
    VALUE(693, "ADF CARD", "Degrees", DATATYPE_FLOAT64),
    READ(694, StationPosition, "ADF LATLONALT:1", "", DATATYPE_LATLONALT, 0),
    READ(695, StationPosition, "ADF LATLONALT:1", "", DATATYPE_LATLONALT, 1),
    VALUE(696, "ADF IDENT:1", "Number", DATATYPE_STRING8),
    VALUE(697, "ADF NAME:1", "Number", DATATYPE_STRING32),
    STORED(698, 9),
    ENCODER(699, "XPNDR_1000_DEC", "XPNDR_1000_INC"),
    ENCODER(700, "XPNDR_100_DEC", "XPNDR_100_INC"),
    ENCODER(701, "XPNDR_10_DEC", "XPNDR_10_INC"),
    ENCODER(702, "XPNDR_1_DEC", "XPNDR_1_INC"),
    VALUE(703, "TRANSPONDER CODE:1", "Number", DATATYPE_INT32),

    STATUS(704, SwitchStatus, "AUTOPILOT AVAILABLE"),
    STORED(705, 10),
    PRESS(706, "AP_MASTER", 0),
    STATUS(707, SwitchStatus, "AUTOPILOT MASTER"),
    STATE_FIRST(708, "AUTOPILOT MASTER", nullptr, 0, "AP_MASTER", 0),
    STATE_FIRST(709, "AUTOPILOT AIRSPEED HOLD", "AP_AIRSPEED_SET", 1, "AP_AIRSPEED_SET", 0),
    STATUS(710, AirspeedHoldStatus, "AUTOPILOT AIRSPEED HOLD"),
    VALUE(711, "AUTOPILOT AIRSPEED HOLD VAR", "Knots", DATATYPE_FLOAT64),
    ENCODER(712, "AP_SPD_VAR_DEC", "AP_SPD_VAR_INC"),
    CURRENT(713, "AIRSPEED INDICATED", "Knots", "AP_SPD_VAR_SET"),
    {.id = 714, .write = H::AltitudeLockPush, .var = "AUTOPILOT ALTITUDE LOCK", .units = "Bool",
     .varType = DATATYPE_INT64, .var2 = "AUTOPILOT ALTITUDE LOCK VAR", .units2 = "Feet", .varType2 = DATATYPE_FLOAT64},
    {.id = 715, .read = H::AltitudeLockStatus, .var = "AUTOPILOT ALTITUDE LOCK", .units = "Bool",
     .varType = DATATYPE_INT64, .var2 = "AUTOPILOT VERTICAL HOLD", .units2 = "Bool", .varType2 = DATATYPE_INT64},
    VALUE(716, "AUTOPILOT ALTITUDE LOCK VAR", "Feet", DATATYPE_FLOAT64),
    ENCODER(717, "AP_ALT_VAR_DEC", "AP_ALT_VAR_INC"),
    {.id = 718, .read = H::ConstantStatus},
    PRESS(719, "AP_APR_HOLD", 1),
    STATUS(720, ModeStatus, "AUTOPILOT APPROACH HOLD"),
    STATE_FIRST(721, "AUTOPILOT ATTITUDE HOLD", "AP_ATT_HOLD_ON", 0, "AP_ATT_HOLD_OFF", 0),
    STATUS(722, ModeStatus, "AUTOPILOT ATTITUDE HOLD"),
    PRESS(723, "AP_BC_HOLD", 1),
    STATUS(724, ModeStatus, "AUTOPILOT BACKCOURSE HOLD"),
    PRESS(725, "TOGGLE_FLIGHT_DIRECTOR", 1),
    {.id = 726, .write = H::SelectThroughToggle, .var = "AUTOPILOT FLIGHT DIRECTOR ACTIVE", .units = "Bool",
     .event = "TOGGLE_FLIGHT_DIRECTOR"},
    STATUS(727, SwitchStatus, "AUTOPILOT FLIGHT DIRECTOR ACTIVE"),
    VALUE(728, "AUTOPILOT FLIGHT DIRECTOR PITCH", "Degrees", DATATYPE_FLOAT32),
    VALUE(729, "AUTOPILOT FLIGHT DIRECTOR BANK", "Degrees", DATATYPE_FLOAT32),
    PRESS(730, "AP_HDG_HOLD", 1),
    STATUS(731, ModeStatus, "AUTOPILOT HEADING LOCK"),
    STATE_FIRST(732, "AUTOPILOT MACH HOLD", "AP_MACH_ON", 0, "AP_MACH_OFF", 0),
    VALUE(733, "AUTOPILOT MACH HOLD", "Bool", DATATYPE_INT64),
    VALUE(734, "AUTOPILOT MACH HOLD VAR", "Number", DATATYPE_FLOAT32),
    ENCODER(735, "AP_MACH_VAR_DEC", "AP_MACH_VAR_INC"),
    CURRENT(736, "AUTOPILOT MACH HOLD VAR", "Number", "AP_MACH_VAR_SET"),
    PRESS(737, "AP_NAV1_HOLD", 1),
    STATUS(738, ModeStatus, "AUTOPILOT NAV1 LOCK"),
    {.id = 739, .read = H::SwitchStatus, .write = H::SelectThroughToggle, .var = "GPS DRIVES NAV1", .units = "Bool",
     .event = "TOGGLE_GPS_DRIVES_NAV1"},
    // The write drives the autothrottle itself, not the arm switch its read serves.
    {.id = 740, .read = H::SwitchStatus, .write = H::SelectThroughToggle, .var = "AUTOPILOT THROTTLE ARM",
     .units = "Bool", .event = "AUTO_THROTTLE_ARM", .var2 = "AUTOTHROTTLE ACTIVE", .units2 = "Bool"},
    STATE_FIRST(741, "AUTOPILOT VERTICAL HOLD", "AP_VS_ON", 0, "AP_VS_OFF", 0),
    STATUS(742, ModeStatus, "AUTOPILOT VERTICAL HOLD"),
    VALUE(743, "AUTOPILOT VERTICAL HOLD VAR", "Feet per minute", DATATYPE_FLOAT64),
    ENCODER(744, "AP_VS_VAR_DEC", "AP_VS_VAR_INC"),
    CURRENT(745, "VERTICAL SPEED", "Feet per minute", "AP_VS_VAR_SET_ENGLISH"),
    ENCODER(746, "AP_SPD_VAR_DEC", "AP_SPD_VAR_INC"),
};

#undef STORED
#undef STATUS
#undef VALUE
#undef PRESS
#undef ENCODER
#undef STATE_FIRST
#undef CURRENT
#undef READ
#undef SWAP_PRESS
#undef NAV_RADIO
#undef ACTIVE_ADF

// ---- System block: action bytes kept for the clients (805 is the service's).

constexpr TranslationRow SystemGeneral[] = {
    {.id = 801, .read = H::StoredSelection, .write = H::StoredSelection, .arg = 0},
    {.id = 802, .read = H::StoredSelection, .write = H::StoredSelection, .arg = 1},
    {.id = 803, .read = H::StoredSelection, .write = H::StoredSelection, .arg = 2},
    {.id = 804, .read = H::StoredSelection, .write = H::StoredSelection, .arg = 3},
    {.id = 805, .read = H::StoredSelection, .write = H::StoredSelection, .arg = 4},
};

// ---- Pelcor display units: one layout of 59 keys and knobs per unit. Both
// PFDs drive the heading bug and course in every build; the Microsoft Flight
// Simulator builds send every other key as the script command of its name.

constexpr const char *DisplaySuffixes[] = {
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
// 59 keys per display unit, so the three units take ids 89..147, 148..206 and 207..265, just below
// the audio panel's first id, 267.
constexpr int DisplayKeys = int(std::size(DisplaySuffixes));

// The heading and course rows of a PFD, the same in every build.
constexpr TranslationRow PfdHeadingAndCourse[] = {
    {.id = 6, .write = H::Encoder, .event = "HEADING_BUG_DEC", .event2 = "HEADING_BUG_INC"},
    {.id = 7, .write = H::EventFromVariable, .var = "PLANE HEADING DEGREES GYRO", .units = "Degrees",
     .varType = DATATYPE_INT32, .event = "HEADING_BUG_SET"},
    {.id = 42, .write = H::Encoder, .event = "VOR1_OBI_DEC", .event2 = "VOR1_OBI_INC"},
    {.id = 43, .write = H::EventFromVariable, .var = "NAV RADIAL:1", .units = "Degrees", .varType = DATATYPE_INT32,
     .event = "VOR1_SET"},
};

// Linear search of the script command table by name over rows First to Last. It returns the
// matching row number, or 0 when no row has that name, so a misspelt name ends up as command 0 in
// the row rather than as an error. It is only called while the static display tables are built, so
// the scan cost is paid once.
int scriptCommand(const QByteArray &name)
{
    for (int row = FsSimConnect::FsscriptTable::First; row <= FsSimConnect::FsscriptTable::Last; ++row)
        if (name == FsSimConnect::FsscriptTable::name(row))
            return row;
    return 0;
}

// One key of a display unit in the Microsoft Flight Simulator builds, other
// than the PFDs' heading and course rows.
TranslationRow msfsDisplayRow(quint16 id, const QByteArray &unit, const QByteArray &suffix, bool pfd)
{
    // The autopilot keys are the ap.* pushes and the two alt.* knobs.
    const bool autopilot = suffix.startsWith("ap.") || suffix.startsWith("alt.");
    // Keys with no MSFS command get a row holding only the id. These are the volume pushes, the
    // heading and course keys (on a PFD, displayRows replaces them with the fixed rows) and, on
    // the MFD, every autopilot key.
    if (suffix.endsWith("volume.push") || suffix.startsWith("hdg.") || suffix.startsWith("crs.") || (!pfd && autopilot))
        return {id};
    // The two .event keys, com.switch.event and fms.clr.event, each take a long and a short
    // command.
    if (suffix.endsWith(".event")) {
        // For "pelcor.pfd1." the COM key looks up pelcor.pfd1.com.switch.event_long.push into data
        // and ..._short.push into arg. The MFD's clear key looks up pelcor.mfd.fms.clr_long.push
        // and pelcor.mfd.fms.clr_short.push.
        const QByteArray stem = unit + (suffix.startsWith("com.") ? "com.switch.event_" : "fms.clr_");
        return {.id = id, .write = H::ScriptShortOrLong, .data = scriptCommand(stem + "long.push"),
                .arg = scriptCommand(stem + "short.push")};
    }
    // The PFDs' autopilot keys are the autopilot panel's commands.
    const QByteArray name = autopilot ? "pelcor.ap." + suffix.mid(suffix.startsWith("ap.") ? 3 : 0) : unit + suffix;
    // A PFD autopilot name is the suffix without its "ap." prefix, put under pelcor.ap.:
    // ap.hdg.push becomes pelcor.ap.hdg.push, and alt.knob.large.encoder becomes
    // pelcor.ap.alt.knob.large.encoder. Other keys use the unit prefix plus the suffix, such as
    // pelcor.mfd.fms.ent.push. Encoders get ScriptCommand with the command in arg.
    if (suffix.endsWith(".encoder"))
        return {.id = id, .write = H::ScriptCommand, .arg = scriptCommand(name)};
    // Every other key becomes a ScriptPress with data 1, the same form as the COMMAND rows of the
    // audio and autopilot panels.
    return {.id = id, .write = H::ScriptPress, .data = 1, .arg = scriptCommand(name)};
}

// Builds the 59 rows of one display unit with ids first to first+58. Without msfs each row starts
// empty; with msfs it starts from msfsDisplayRow. On a PFD, in both builds, the four
// PfdHeadingAndCourse rows replace the keys whose index matches their id, so pfd1's key 6 becomes
// id 95 carrying the heading bug encoder.
std::vector<TranslationRow> displayRows(quint16 first, const char *unit, bool pfd, bool msfs)
{
    std::vector<TranslationRow> rows;
    for (int key = 0; key < DisplayKeys; ++key) {
        // msfsDisplayRow gets id 0 because the real id is set below, after a fixed row may have
        // replaced this one.
        TranslationRow row = msfs ? msfsDisplayRow(0, unit, DisplaySuffixes[key], pfd) : TranslationRow{};
        // PfdHeadingAndCourse ids 6, 7, 42 and 43 are indices into DisplaySuffixes
        // (hdg.knob.encoder, hdg.knob.push, crs.knob.small.encoder, crs.knob.push), not catalogue
        // ids. Reordering DisplaySuffixes would put those rows on other keys.
        for (const TranslationRow &fixed : PfdHeadingAndCourse)
            if (pfd && fixed.id == key)
                row = fixed;
        row.id = quint16(first + key);
        rows.push_back(row);
    }
    return rows;
}

// Each entry holds the group number, a count, the rows, a flag, the power bytes (navigation only)
// and the MSFS rows where the panel differs. In every entry the count is one more than the highest
// LocalToggle or StoredSelection arg its rows use: 5, 1, 10, 11 and 5, and 0 where there are none.
// The flag is set on the universal groups except Avionics, General and Light.
constexpr FsTranslationTable Tables[] = {
    {int(VarGroup::VarBaseGeneral), 0, VarBaseGeneral},
    {int(VarGroup::VarBaseDummy), 0, VarBaseDummy},
    {int(VarGroup::DravelU1), 0, DravelU1, false, {}, DravelU1Msfs},
    {int(VarGroup::DravelU2), 0, DravelU2, false, {}, DravelU2Msfs},
    {int(VarGroup::SornetU1), 0, SornetU1, false, {}, SornetU1Msfs},
    {int(VarGroup::SornetU2), 0, SornetU2, false, {}, SornetU2Msfs},
    {int(VarGroup::PelcorAudio), 5, PelcorAudio, false, {}, PelcorAudioMsfs},
    {int(VarGroup::PelcorAp), 1, PelcorAp, false, {}, PelcorApMsfs},
    {int(VarGroup::PelcorAdf), 0, PelcorAdf},
    {int(VarGroup::UniAvionics), 10, UniAvionics},
    {int(VarGroup::UniControls), 1, UniControls, true},
    {int(VarGroup::UniElectric), 0, UniElectric, true},
    {int(VarGroup::UniEngine), 0, UniEngine, true},
    {int(VarGroup::UniFailure), 0, UniFailure, true},
    {int(VarGroup::UniFuel), 0, UniFuel, true},
    {int(VarGroup::UniGeneral), 0, UniGeneral},
    {int(VarGroup::UniLight), 0, UniLight},
    {int(VarGroup::UniMiscellaneous), 0, UniMiscellaneous, true},
    {int(VarGroup::UniNavigation), 11, UniNavigation, true, NavigationPowerBytes},
    {int(VarGroup::UniPlane), 0, UniPlane, true},
    {int(VarGroup::UniSimulator), 0, UniSimulator, true},
    {int(VarGroup::SystemGeneral), 5, SystemGeneral},
};

} // namespace

// Returns the three display groups first, followed by every entry of Tables. The display rows need
// vectors and QByteArray lookups, so they are built in function statics on the first call. C++
// initialises each static once even when several threads make that first call together. display is
// declared first because the tables lambda builds its entries from those vectors.
std::span<const FsTranslationTable> fsTranslationTables()
{
    // Built once: the display units' rows name their script commands through the command table.
    static const std::vector<TranslationRow> display[6] = {
        displayRows(89, "pelcor.pfd1.", true, false), displayRows(148, "pelcor.pfd2.", true, false),
        displayRows(207, "pelcor.mfd.", false, false), displayRows(89, "pelcor.pfd1.", true, true),
        displayRows(148, "pelcor.pfd2.", true, true), displayRows(207, "pelcor.mfd.", false, true)};
    static const std::vector<FsTranslationTable> tables = [] {
        // PFD 1 and PFD 2 use the PFD form of displayRows and the MFD the plain form. Each pairs
        // its Prepar3D rows (display[0..2]) with its MSFS rows (display[3..5]).
        std::vector<FsTranslationTable> all = {
            {int(VarGroup::PelcorPfd1), 0, display[0], false, {}, display[3]},
            {int(VarGroup::PelcorPfd2), 0, display[1], false, {}, display[4]},
            {int(VarGroup::PelcorMfd), 0, display[2], false, {}, display[5]}};
        // The constexpr groups follow the display groups, in the order of Tables.
        all.insert(all.end(), std::begin(Tables), std::end(Tables));
        return all;
    }();
    // The span views the static vector, so it stays valid for the rest of the program.
    return tables;
}
