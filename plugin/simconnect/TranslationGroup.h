#pragma once

#include "plugin/core/CatalogIdentity.h"
#include "plugin/core/MathEnvelope.h"

#include <QElapsedTimer>
#include <QtGlobal>

#include <span>
#include <vector>

struct VarCatalogRow;
namespace FsSimConnect { class Manager; }

// The ways a catalogue variable is turned into simulator variables, events,
// script-channel commands or plug-in memory. Every translation row names one
// for its read and one for its write.
enum class Handler : quint8 {
    None,
    VariableRead,        // read: `var` through the getter of its data type, in the row's type
    BooleanStatus,       // read: `var` as INT32, 1 when it equals 1
    SwitchStatus,        // read: `var` as INT64 (or INT32 when so typed), 1 when it is not 0
    ModeStatus,          // read: `var` as INT64, 2 when it is not 0
    AirspeedHoldStatus,  // read: the low byte of `var` (INT64), 1 served as 2
    PositiveStatus,      // read: `var` as INT64, 1 when it is above 0
    DividedRead,         // read: `var` (INT32) divided by `arg`, truncated toward zero
    NeedleRead,          // read: `var` (INT32) / 127.0
    StationPosition,     // read: member `arg` (0 latitude, 1 longitude, 2 altitude) of LATLONALT `var`; kept on failure
    DmeSpeed,            // read: `var` (FLOAT64) as float, below 1.0 served as 0
    ProductRead,         // read: `var` x `var2` (both FLOAT32), in single precision
    AboveStatus,         // read: 1 when `var2` is greater than `var` (both FLOAT64)
    BelowStatus,         // read: 1 when `var` (FLOAT64) is below `data` / 1000
    IntercomStatus,      // read: intercom mode `var` and active `var2` (INT32): pilot (`arg` 0) or copilot (1) isolated
    ScriptStatus,        // read: 1 when fsscript_get(`arg`, 0) is not 0
    MagnetoPosition,     // read: left `var`, right `var2`, starter `var3` (INT64): 0 off .. 3 both, 4 start; else kept
    SimulatorIdentity,   // read: the build's simulator, `arg` 0 manufacturer id, 1 manufacturer, 2 product id, 3 product
    LinkField,           // read: the link's `arg` 0 application version, 1 frame rate, 2 simulation rate, 3 paused flag
    GearDownStatus,      // read: `var` (FLOAT64) 1 when exactly 100.0
    GearTransition,      // read: 1 when `var`, `var2` or `var3` (FLOAT64) lies strictly between 0 and 100
    DmeTime,             // read: distance `var` / speed `var2` x 60 while the speed is above 1.0, else 0
    AltitudeLockStatus,  // read: lock `var` and vertical hold `var2`: 0 off, 1 vertical hold, 2 lock; both: kept
    EventPress,          // write: `event` with `data`, whatever the value
    Encoder,             // write: i16 steps, `event` (decrement, `data`) / `event2` (increment, `data2`)
    DownUpPress,         // write: 1 sends `event`, 3 sends `event2`, other values nothing
    ShortOrLongPress,    // write: 1 starts the hold, 3 sends `event` (short) or `event2` (1 s or more)
    LocalToggle,         // write flips state byte `arg`; read returns it
    StoredSelection,     // write stores the byte in state byte `arg`; read returns it
    StoredValue,         // write copies the row's size into the row's cell; read returns it
    StateFirst,          // write: `event` when `var` reads 0, `event2` (may be null) otherwise
    SetVariable,         // write: the float widened to double into `var`
    SelectThroughToggle, // write: `var` (Bool, INT64) driven to the byte through toggle `event`
    SetWhenDifferent,    // write: `event` with the byte when it differs from `var` (INT64, or INT32 when so typed)
    EventFromVariable,   // write: `event` with the value of `var` (INT32, or FLOAT64 truncated) as data
    EventWithValue,      // write: `event` with the written value as data (floats truncated toward zero; NaN and infinities send nothing)
    ClockSet,            // write: u32 seconds, `event` with the hour, then `event2` with the minute
    Accept,              // write: taken, nothing sent
    AltitudeLockPush,    // write: the autopilot's altitude hold, as each build's simulator takes it
    BuildPress,          // write: `event` with `data`; the 2020 build sends `event2` with `data2` instead
    AxisSet,             // write: float clamped to [-1, 1] (`arg` 0) or [0, 1] (`arg` 1), x `data` + `data2`,
                         // truncated, as data of `event`
    LeverSet,            // write: unclamped float lever, `arg` 0 mixture, 1 with a reverse range, as data of `event`
    FlightLoad,          // write: the text up to its first NUL (or all of it) as the saved flight to load
    MagnetoSet,          // write: `event` with the position, then starter-held `event2` with 1 only for 4 while `var` is on
    ActiveAdfEncoder,    // write: encoder `event`/`event2` between two swaps while standby `var` is not 0
    ConstantStatus,      // read: a cell that stays 0
    ConstantText,        // read: `text` in the row's cell
    ConstantNumber,      // read: `arg` in the row's type
    LocalClock,          // read: field `arg` of the computer's local date and time
    ScriptCommand,       // read: fsscript_get(`arg`, `data`); write: fsscript_set(`arg`, value)
    ScriptPress,         // write: fsscript_set(`arg`, `data`), whatever the value
    ScriptOnDown,        // write: fsscript_set(`arg`, `data`) when the value is 1
    ScriptShortOrLong,   // write: 1 starts the hold, 3 sends command `arg` (short) or `data` (1 s or more) with 1
    ScriptSplitEncoder   // write: steps 0 or more to command `arg`, fewer than 0 to command `data` as |steps|
};

// Unit changes of a VariableRead, done in double before the value takes the row's type.
enum class Conversion : quint8 { None, PerSecondToPerMinute, PsfToPsi, PercentToUnit };

// Row flags.
enum TranslationFlag : quint8 {
    FixedData = 1,   // SetWhenDifferent sends `data`, not the written byte
    StateAsDouble = 2, // StateFirst reads `var` as FLOAT64
    Fs2020Read = 4     // the 2020 build reads `var2` instead (a cell that stays 0 without one)
};

// One catalogue id's translation: data, read by the group's generic handlers.
struct TranslationRow {
    quint16 id = 0;
    Handler read = Handler::None;
    Handler write = Handler::None;
    const char *var = nullptr;       // SimConnect variable of the read, or the write's state variable
    const char *units = nullptr;
    quint32 varType = 0;             // SimConnect data type
    const char *event = nullptr;
    const char *event2 = nullptr;
    qint32 data = 0;
    qint32 data2 = 0;
    int arg = 0;                     // state byte, script command, clock field or constant
    const char *text = nullptr;
    quint8 flags = 0;
    Conversion conversion = Conversion::None;
    // A second variable: the write's own when it differs from the read's, or a read's second state.
    const char *var2 = nullptr;
    const char *units2 = nullptr;
    quint32 varType2 = 0;
    // The write's variable when the read already uses two.
    const char *writeVar = nullptr;
    const char *writeUnits = nullptr;
    const char *var3 = nullptr;      // a read's third variable, same units and type as `var`
};

// One catalogue group's translation: a table of rows over the group's id range,
// served by the handler patterns above.
class TranslationGroup
{
public:
    // strictWrites: ids without a write handler are refused (false) rather than taken and dropped.
    // initialState: the state bytes' first values (missing ones are 0).
    TranslationGroup(quint16 firstId, quint16 lastId, std::span<const TranslationRow> rows, int stateBytes = 0,
                     bool strictWrites = false, std::span<const quint8> initialState = {});
    virtual ~TranslationGroup() = default;

    // The current value in the row's type and size, or null when the id has no readable value.
    virtual const quint8 *read(quint16 id);
    // True for every id inside the group's range.
    virtual bool write(quint16 id, const quint8 *value);

    quint16 firstId() const { return m_first; }
    quint16 lastId() const { return m_last; }
    std::span<const TranslationRow> rows() const { return m_rows; }
    quint8 state(int index) const;

    static bool isReadHandler(Handler h);
    static bool isWriteHandler(Handler h);
    // The Microsoft Flight Simulator builds: long presses, and script commands in place of GPS events.
    static bool msfsBuild();
    static bool longPressBuild() { return msfsBuild(); }
    static bool fs2020Build();

protected:
    struct Site {
        int readVar = 0, readVar2 = 0, readVar3 = 0, writeVar = 0, event = 0, event2 = 0;
        QElapsedTimer held;
        alignas(8) quint8 cell[64] = {};
    };

    const TranslationRow *rowOf(quint16 id, Site **site);
    const quint8 *readRow(const TranslationRow &row, Site &site, const VarCatalogRow &entry);
    void writeRow(const TranslationRow &row, Site &site, const VarCatalogRow &entry, const quint8 *value);
    int event(int *cache, const char *name);
    int variable(int *cache, const char *name, const char *units, quint32 type);
    void readVariable(const TranslationRow &row, Site &site, const VarCatalogRow &entry);
    qint64 stateValue(int *cache, const char *name, const char *units, quint32 type);
    quint32 eventData(int *cache, const char *name, const char *units, quint32 type);
    void altitudeLockPush(const TranslationRow &row, Site &site, quint8 value);
    void activeAdfEncoder(const TranslationRow &row, Site &site, qint16 steps);
    double realValue(int *cache, const char *name, const char *units);

    FsSimConnect::Manager *m_manager;
    MathEnvelope m_envelope;
    quint16 m_first, m_last;
    std::span<const TranslationRow> m_rows;
    std::vector<Site> m_sites;
    std::vector<int> m_rowIndex;  // id - first -> row, -1 when none
    std::vector<quint8> m_state;
    bool m_strictWrites;
};
