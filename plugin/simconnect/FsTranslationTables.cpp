#include "plugin/simconnect/FsTranslationTables.h"

#include "plugin/simconnect/SimConnectTypes.h"
#include "service/core/VarCatalog.h"

using namespace SimConnect;
using H = Handler;

namespace {

// ---- VarBase: the catalogue's own description and a loop-back area.

constexpr const char *CatalogueName = "Velmora VarBase";
constexpr int CatalogueVersion = 21;
constexpr const char *CatalogueDate = "2024-03-18 09:30:00";
constexpr const char *CatalogueSignature = "5b1e07c2-9d4a-4f36";

constexpr TranslationRow VarBaseGeneral[] = {
    {.id = 1, .read = H::ConstantText, .text = CatalogueName},
    {.id = 2, .read = H::ConstantNumber, .arg = CatalogueVersion},
    {.id = 3, .read = H::ConstantText, .text = CatalogueDate},
    {.id = 4, .read = H::ConstantText, .text = CatalogueSignature},
    {.id = 5, .read = H::LocalClock, .arg = ClockHour},
    {.id = 6, .read = H::LocalClock, .arg = ClockMinute},
    {.id = 7, .read = H::LocalClock, .arg = ClockSecond},
    {.id = 8, .read = H::LocalClock, .arg = ClockYear},
    {.id = 9, .read = H::LocalClock, .arg = ClockMonth},
    {.id = 10, .read = H::LocalClock, .arg = ClockDay},
    {.id = 11, .read = H::LocalClock, .arg = ClockDayOfWeek},
};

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

// ---- Universal block, Navigation: the radios' selector bytes and the autopilot.
// The catalogue spells "airspeeed" with three e.

constexpr quint8 NavigationPowerBytes[11] = {1, 1, 1, 1, 1, 1, 0, 0, 1, 0, 1};

#define STORED(ID, BYTE) {.id = ID, .read = H::StoredSelection, .write = H::StoredSelection, .arg = BYTE}
#define STATUS(ID, HANDLER, VAR) {.id = ID, .read = H::HANDLER, .var = VAR, .units = "Bool", .varType = DATATYPE_INT64}
#define VALUE(ID, VAR, UNITS, TYPE) {.id = ID, .read = H::VariableRead, .var = VAR, .units = UNITS, .varType = TYPE}
#define PRESS(ID, EVENT, DATA) {.id = ID, .write = H::EventPress, .event = EVENT, .data = DATA}
#define ENCODER(ID, DEC, INC) {.id = ID, .write = H::Encoder, .event = DEC, .event2 = INC}
#define STATE_FIRST(ID, VAR, OFF_EVENT, OFF_DATA, ON_EVENT, ON_DATA) \
    {.id = ID, .write = H::StateFirst, .var = VAR, .units = "Bool", .varType = DATATYPE_INT64, .event = OFF_EVENT, \
     .event2 = ON_EVENT, .data = OFF_DATA, .data2 = ON_DATA}
#define CURRENT(ID, VAR, UNITS, EVENT) \
    {.id = ID, .write = H::EventFromVariable, .var = VAR, .units = UNITS, .varType = DATATYPE_FLOAT64, .event = EVENT}

constexpr TranslationRow UniNavigation[] = {
    STORED(565, 0), STORED(568, 1), STORED(577, 2), STORED(587, 3), STORED(626, 4), STORED(664, 5),
    STORED(665, 6), STORED(666, 7), STORED(672, 8), STORED(698, 9),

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

// ---- System block: action bytes kept for the clients (805 is the service's).

constexpr TranslationRow SystemGeneral[] = {
    {.id = 801, .read = H::StoredSelection, .write = H::StoredSelection, .arg = 0},
    {.id = 802, .read = H::StoredSelection, .write = H::StoredSelection, .arg = 1},
    {.id = 803, .read = H::StoredSelection, .write = H::StoredSelection, .arg = 2},
    {.id = 804, .read = H::StoredSelection, .write = H::StoredSelection, .arg = 3},
    {.id = 805, .read = H::StoredSelection, .write = H::StoredSelection, .arg = 4},
};

constexpr FsTranslationTable Tables[] = {
    {int(VarGroup::VarBaseGeneral), 0, VarBaseGeneral},
    {int(VarGroup::VarBaseDummy), 0, VarBaseDummy},
    {int(VarGroup::UniAvionics), 10, UniAvionics},
    {int(VarGroup::UniGeneral), 0, UniGeneral},
    {int(VarGroup::UniLight), 0, UniLight},
    {int(VarGroup::UniMiscellaneous), 0, UniMiscellaneous, true},
    {int(VarGroup::UniNavigation), 11, UniNavigation, true, NavigationPowerBytes},
    {int(VarGroup::SystemGeneral), 5, SystemGeneral},
};

} // namespace

std::span<const FsTranslationTable> fsTranslationTables()
{
    return Tables;
}
