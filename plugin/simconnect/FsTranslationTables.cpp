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
    {int(VarGroup::SystemGeneral), 5, SystemGeneral},
};

} // namespace

std::span<const FsTranslationTable> fsTranslationTables()
{
    return Tables;
}
