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
    {int(VarGroup::SystemGeneral), 5, SystemGeneral},
};

} // namespace

std::span<const FsTranslationTable> fsTranslationTables()
{
    return Tables;
}
