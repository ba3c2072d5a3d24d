/*
 * Translates reads and writes of catalog variable ids within one contiguous id range into actions
 * on the shared FsSimConnect manager. The constructor maps each id to its TranslationRow and to a
 * parallel Site. A Site caches the manager ids of the variables and events its row uses, a cell
 * holding the last read value, and a press timer. read() runs the row's read handler, lays the
 * value into the cell in the catalog row's type through storeInteger or storeReal, and returns the
 * cell. write() runs the write handler, which sends events, sets variables, calls script slots or
 * updates the group's local state bytes. Variables and events are registered on first use, and
 * some handlers behave differently depending on the plug-in build.
 */
#include "plugin/simconnect/TranslationGroup.h"

#include "catalog/VarCatalog.h"
#include "common/SafeText.h"
#include "plugin/core/SimIdentityTable.h"
#include "plugin/simconnect/FsSimConnectManager.h"
#include "plugin/simconnect/MathConvertion.h"
#include "plugin/simconnect/PluginBuild.h"

#include <QByteArray>

#include <cmath>
#include <cstring>
#include <optional>

using namespace SimConnect;

namespace {

// Integers keep their low bytes, as the value wraps into the row's width.
void storeInteger(qint64 value, const VarCatalogRow &entry, quint8 *cell)
{
    // Float and Double rows get a converted value; other types copy their width in bytes. For
    // example, 300 stored into a one-byte type gives 44, and a type whose width is 0 or less
    // leaves the cell untouched.
    switch (entry.type) {
    case VarType::Float: { const float f = float(value); std::memcpy(cell, &f, 4); break; }
    case VarType::Double: { const double d = double(value); std::memcpy(cell, &d, 8); break; }
    default: {
        const int width = varTypeWidth(entry.type);
        if (width > 0)
            std::memcpy(cell, &value, size_t(width));  // little-endian host
    }
    }
}

// Doubles truncate toward zero through int64; NaN and infinities leave the cell as it is.
void storeReal(double value, const VarCatalogRow &entry, quint8 *cell)
{
    if (!std::isfinite(value))
        return;
    if (entry.type == VarType::Float) {
        const float f = float(value);
        std::memcpy(cell, &f, 4);
    } else if (entry.type == VarType::Double) {
        std::memcpy(cell, &value, 8);
    } else {
        // Values beyond the int64 range saturate to its ends before storeInteger narrows them. For
        // example, -2.7 truncates to -2, and 1e20 becomes the int64 maximum, whose low bytes are
        // then stored.
        constexpr double limit = 9223372036854775807.0;
        const double t = std::trunc(value);
        storeInteger(t >= limit ? std::numeric_limits<qint64>::max()
                     : t <= -limit ? std::numeric_limits<qint64>::min() : qint64(t), entry, cell);
    }
}

double converted(double value, Conversion conversion)
{
    // Conversions not listed pass the value through. For example, PerSecondToPerMinute turns 2
    // into 120, and PercentToUnit turns 50 into 0.5.
    switch (conversion) {
    case Conversion::PerSecondToPerMinute: return value * 60.0;
    case Conversion::PsfToPsi: return MathConvertion::psf_to_psi(value);
    case Conversion::PercentToUnit: return value / 100.0;
    default: return value;
    }
}

// The written value as the row's type gives it, widened: signed types keep their sign.
// A float truncates toward zero through int32; NaN and infinities give nothing to send.
std::optional<qint64> writtenValue(const quint8 *value, const VarCatalogRow &entry)
{
    qint64 v = 0;
    switch (entry.type) {
    // Int8 is sign-extended, so a byte of 255 reads as -1.
    case VarType::Int8: return qint8(value[0]);
    case VarType::Int16: { qint16 x; std::memcpy(&x, value, 2); return x; }
    case VarType::Int32: { qint32 x; std::memcpy(&x, value, 4); return x; }
    case VarType::Float: {
        float x;
        std::memcpy(&x, value, 4);
        if (!std::isfinite(x))
            return std::nullopt;
        // Bounding to the int32 range before the cast keeps huge floats defined. For example, 3.9
        // gives 3 and -3.9 gives -3.
        return qint64(qBound(-2147483648.0, std::trunc(double(x)), 2147483647.0));
    }
    default:
        // Other types copy at most eight bytes into the zeroed v, so unsigned types zero-extend: a
        // one-byte 255 gives 255.
        std::memcpy(&v, value, qMin<size_t>(entry.size, sizeof v));
        return v;
    }
}

template <typename T>
T valueAs(const quint8 *value)
{
    // memcpy lets a T be read from a byte pointer at any alignment.
    T v;
    std::memcpy(&v, value, sizeof v);
    return v;
}

} // namespace

// m_rowIndex covers every id from firstId to lastId, with -1 meaning no row. m_sites runs parallel
// to rows, so a row's index also selects its Site.
TranslationGroup::TranslationGroup(quint16 firstId, quint16 lastId, std::span<const TranslationRow> rows,
                                   int stateBytes, bool strictWrites, std::span<const quint8> initialState)
    : m_manager(FsSimConnect::Manager::instance()), m_first(firstId), m_last(lastId), m_rows(rows),
      m_sites(rows.size()), m_rowIndex(size_t(lastId - firstId + 1), -1), m_state(size_t(stateBytes), 0),
      m_strictWrites(strictWrites)
{
    // State bytes past initialState stay 0, and extra initial bytes are ignored.
    for (size_t i = 0; i < initialState.size() && i < m_state.size(); ++i)
        m_state[i] = initialState[i];
    // Rows outside the range are dropped. When two rows share an id, the later row wins the index.
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].id >= firstId && rows[i].id <= lastId)
            m_rowIndex[rows[i].id - firstId] = int(i);
}

quint8 TranslationGroup::state(int index) const
{
    // Out-of-range indexes read as 0 instead of failing.
    return index >= 0 && size_t(index) < m_state.size() ? m_state[size_t(index)] : 0;
}

bool TranslationGroup::isReadHandler(Handler h)
{
    // None counts as a read handler. LocalToggle, StoredSelection, StoredValue and ScriptCommand
    // appear in both this list and the write list.
    switch (h) {
    case Handler::None: case Handler::VariableRead: case Handler::BooleanStatus: case Handler::SwitchStatus:
    case Handler::ModeStatus: case Handler::AirspeedHoldStatus: case Handler::AltitudeLockStatus:
    case Handler::PositiveStatus: case Handler::DividedRead: case Handler::NeedleRead:
    case Handler::StationPosition: case Handler::DmeSpeed: case Handler::DmeTime: case Handler::ProductRead:
    case Handler::GearDownStatus: case Handler::GearTransition: case Handler::AboveStatus:
    case Handler::BelowStatus: case Handler::IntercomStatus: case Handler::ScriptStatus: case Handler::MagnetoPosition:
    case Handler::SimulatorIdentity: case Handler::LinkField:
    case Handler::LocalToggle:
    case Handler::StoredSelection: case Handler::StoredValue: case Handler::ConstantStatus:
    case Handler::ConstantText: case Handler::ConstantNumber: case Handler::LocalClock: case Handler::ScriptCommand:
        return true;
    default:
        return false;
    }
}

bool TranslationGroup::isWriteHandler(Handler h)
{
    // None is accepted here as well, so a row without a write handler still passes this check.
    switch (h) {
    case Handler::None: case Handler::EventPress: case Handler::Encoder: case Handler::DownUpPress:
    case Handler::ShortOrLongPress: case Handler::LocalToggle: case Handler::StoredSelection:
    case Handler::StoredValue: case Handler::StateFirst: case Handler::SetVariable:
    case Handler::SelectThroughToggle: case Handler::SetWhenDifferent: case Handler::EventFromVariable:
    case Handler::EventWithValue: case Handler::ClockSet: case Handler::Accept: case Handler::AltitudeLockPush:
    case Handler::BuildPress: case Handler::ActiveAdfEncoder: case Handler::AxisSet: case Handler::ScriptPress:
    case Handler::ScriptOnDown: case Handler::ScriptSplitEncoder: case Handler::ScriptShortOrLong:
    case Handler::LeverSet: case Handler::MagnetoSet: case Handler::FlightLoad:
    case Handler::ScriptCommand:
        return true;
    default:
        return false;
    }
}

bool TranslationGroup::msfsBuild()
{
    // Prefix match, so every target whose name starts with VePluginFS counts, including the 2020
    // target that fs2020Build matches exactly.
    return QByteArray(PluginBuild::current().target).startsWith("VePluginFS");
}

bool TranslationGroup::fs2020Build()
{
    return QByteArray(PluginBuild::current().target) == "VePluginFS2020";
}

const TranslationRow *TranslationGroup::rowOf(quint16 id, Site **site)
{
    // Ids outside the range, or ids without a row, give nullptr and leave *site unchanged.
    if (id < m_first || id > m_last)
        return nullptr;
    const int index = m_rowIndex[id - m_first];
    if (index < 0)
        return nullptr;
    *site = &m_sites[size_t(index)];
    return &m_rows[size_t(index)];
}

const quint8 *TranslationGroup::read(quint16 id)
{
    Site *site = nullptr;
    const TranslationRow *row = rowOf(id, &site);
    const VarCatalogRow *entry = VarCatalog::row(id);
    // A read needs both a translation row and a catalog row. The returned pointer is the Site's
    // cell, which the next read of the same id overwrites.
    if (!row || !entry || row->read == Handler::None)
        return nullptr;
    return readRow(*row, *site, *entry);
}

bool TranslationGroup::write(quint16 id, const quint8 *value)
{
    // Ids outside the group are rejected even when writes are not strict.
    if (id < m_first || id > m_last)
        return false;
    Site *site = nullptr;
    const TranslationRow *row = rowOf(id, &site);
    const VarCatalogRow *entry = VarCatalog::row(id);
    // A null value still counts as handled but runs nothing. An id in range that has no handler is
    // accepted unless strictWrites is set.
    const bool handled = row && entry && row->write != Handler::None;
    if (handled && value)
        writeRow(*row, *site, *entry, value);
    return handled || !m_strictWrites;
}

int TranslationGroup::event(int *cache, const char *name)
{
    // The manager id is cached in *cache. While the cache is 0 or less, each call tries to
    // register again; a null name returns the cache as it is.
    if (name && *cache <= 0)
        m_manager->addEvent(cache, name);
    return *cache;
}

int TranslationGroup::variable(int *cache, const char *name, const char *units, quint32 type)
{
    // Same caching as event(); null units are passed as an empty string.
    if (name && *cache <= 0)
        m_manager->addVar(cache, name, units ? units : "", type, 0);
    return *cache;
}

// A state variable's last refreshed value; 0 until then. "Bool" when no units are given.
qint64 TranslationGroup::stateValue(int *cache, const char *name, const char *units, quint32 type)
{
    const int id = variable(cache, name, units ? units : "Bool", type);
    if (id <= 0)
        return 0;
    return type == DATATYPE_INT32 ? m_manager->getInt32(id) : m_manager->getInt64(id);
}

// An event's data from a variable: integers as they are, reals truncated toward
// zero through int32 (NaN gives 0).
quint32 TranslationGroup::eventData(int *cache, const char *name, const char *units, quint32 type)
{
    const int id = variable(cache, name, units, type);
    if (id <= 0)
        return 0;
    if (type == DATATYPE_INT32)
        return quint32(m_manager->getInt32(id));
    const double v = type == DATATYPE_FLOAT32 ? double(m_manager->getFloat(id)) : m_manager->getDouble(id);
    // Only NaN is caught. +infinity is bounded to the int32 maximum, 3.7 gives 3, and -3.7 gives
    // -3 reinterpreted as quint32.
    if (std::isnan(v))
        return 0;
    return quint32(qint32(qBound(-2147483648.0, std::trunc(v), 2147483647.0)));
}

// The 2020 simulator takes the altitude and vertical-speed holds as plain
// pushes; the others need the hold cleared and the lock altitude set again.
void TranslationGroup::altitudeLockPush(const TranslationRow &row, Site &site, quint8 value)
{
    // In the 2020 build, value 2 pushes the vertical-speed hold through event2; any other value
    // pushes the altitude hold through event. Both send data 0.
    if (fs2020Build()) {
        int *cache = value == 2 ? &site.event2 : &site.event;
        if (event(cache, value == 2 ? "AP_VS_HOLD" : "AP_ALT_HOLD") > 0)
            m_manager->setEvent(*cache, 0);
        return;
    }
    // These caches are function statics, so every group and site shares these three event ids.
    static int holdOff = 0, holdOn = 0, setAltitude = 0;
    const qint64 lock = stateValue(&site.readVar, row.var, row.units, DATATYPE_INT64);
    if (event(&holdOff, "AP_ALT_HOLD_OFF") <= 0 || event(&setAltitude, "AP_ALT_VAR_SET_ENGLISH") <= 0
        || event(&holdOn, "AP_ALT_HOLD_ON") <= 0)
        return;
    const quint32 altitude = eventData(&site.writeVar, row.var2, row.units2, row.varType2);
    // The lock state and the target altitude are read before the hold is released, so the push
    // acts as a toggle. A held lock only gets released; a free one gets the altitude set and is
    // then engaged.
    m_manager->setEvent(holdOff, 0);
    if (lock != 0)
        return;
    m_manager->setEvent(setAltitude, altitude);
    m_manager->setEvent(holdOn, 0);
}

double TranslationGroup::realValue(int *cache, const char *name, const char *units)
{
    const int id = variable(cache, name, units, DATATYPE_FLOAT64);
    // Unregistered variables read as 0.0.
    return id > 0 ? m_manager->getDouble(id) : 0.0;
}

// Aircraft with a standby ADF tune the active frequency through it: swap, turn, swap back.
void TranslationGroup::activeAdfEncoder(const TranslationRow &row, Site &site, qint16 steps)
{
    // As a function static, swap is shared by every site.
    static int swap = 0;
    const int standby = variable(&site.writeVar, row.var, row.units, DATATYPE_INT64);
    if (event(&swap, "ADF1_RADIO_SWAP") <= 0 || event(&site.event, row.event) <= 0
        || event(&site.event2, row.event2) <= 0 || standby <= 0)
        return;
    if (m_manager->getInt64(standby) != 0)
        m_manager->setEvent(swap, 0);
    m_manager->setEventEncoder(site.event, 0, site.event2, 0, steps);
    // The standby flag is read again after the turn, so the swap back happens only if it still
    // reads nonzero.
    if (m_manager->getInt64(standby) != 0)
        m_manager->setEvent(swap, 0);
}

void TranslationGroup::readVariable(const TranslationRow &row, Site &site, const VarCatalogRow &entry)
{
    const int id = variable(&site.readVar, row.var, row.units, row.varType);
    if (id <= 0)
        return;
    // The row's varType picks the getter. The catalog row's type then decides how storeInteger or
    // storeReal lays the value into the cell.
    switch (row.varType) {
    case DATATYPE_INT32: storeInteger(m_manager->getInt32(id), entry, site.cell); break;
    case DATATYPE_INT64: storeInteger(m_manager->getInt64(id), entry, site.cell); break;
    case DATATYPE_FLOAT32: {
        const float f = m_manager->getFloat(id);
        // Float variables honor only PercentToUnit, divided in float. For example, 75 becomes
        // 0.75.
        storeReal(row.conversion == Conversion::PercentToUnit ? f / 100.0f : f, entry, site.cell);
        break;
    }
    case DATATYPE_FLOAT64: storeReal(converted(m_manager->getDouble(id), row.conversion), entry, site.cell); break;
    default: {
        const QByteArray text = m_manager->getString(id).toLocal8Bit();
        // The cell is zeroed first and at most entry.size - 1 bytes are copied, so the text stays
        // terminated within the row's width.
        std::memset(site.cell, 0, sizeof site.cell);
        std::memcpy(site.cell, text.constData(), size_t(qMin<qsizetype>(text.size(), entry.size - 1)));
    }
    }
}

const quint8 *TranslationGroup::readRow(const TranslationRow &row, Site &site, const VarCatalogRow &entry)
{
    // Rows wider than the cell cannot be read.
    if (entry.size > sizeof site.cell)
        return nullptr;
    // On the 2020 build, a flagged row reads var2 instead. Clearing the flags in the copy stops a
    // second redirect, and a row without var2 returns the cell unchanged. The copy shares the
    // Site, so readVar then caches var2's id.
    if ((row.flags & Fs2020Read) && fs2020Build()) {
        if (!row.var2)
            return site.cell;
        TranslationRow variant = row;
        variant.var = row.var2;
        variant.units = row.units2;
        variant.varType = row.varType2;
        variant.flags = 0;
        return readRow(variant, site, entry);
    }
    switch (row.read) {
    case Handler::VariableRead:
        readVariable(row, site, entry);
        return site.cell;
    case Handler::BooleanStatus: {
        const int id = variable(&site.readVar, row.var, row.units ? row.units : "Bool", DATATYPE_INT32);
        // Only a value of exactly 1 reads as on.
        site.cell[0] = id > 0 && m_manager->getInt32(id) == 1 ? 1 : 0;
        return site.cell;
    }
    case Handler::SwitchStatus: {
        const quint32 type = row.varType == DATATYPE_INT32 ? DATATYPE_INT32 : DATATYPE_INT64;
        // Any nonzero state becomes 1, stored in the catalog row's type.
        storeInteger(stateValue(&site.readVar, row.var, row.units, type) != 0 ? 1 : 0, entry, site.cell);
        return site.cell;
    }
    case Handler::MagnetoPosition: {
        const bool left = stateValue(&site.readVar, row.var, row.units, DATATYPE_INT64) != 0;
        const bool right = stateValue(&site.readVar2, row.var2, row.units, DATATYPE_INT64) != 0;
        const bool starter = stateValue(&site.readVar3, row.var3, row.units, DATATYPE_INT64) != 0;
        // With the three switches, right alone gives 1, left alone gives 2, both give 3, and both
        // with the starter give 4.
        if (!left && !starter)
            site.cell[0] = right ? 1 : 0;
        else if (left && right)
            site.cell[0] = starter ? 4 : 3;
        else if (left && !starter)
            site.cell[0] = 2;
        return site.cell;
    }
    case Handler::ModeStatus:
        // Any nonzero state reads as 2; zero reads as 0.
        site.cell[0] = stateValue(&site.readVar, row.var, row.units, DATATYPE_INT64) != 0 ? 2 : 0;
        return site.cell;
    case Handler::PositiveStatus:
        site.cell[0] = stateValue(&site.readVar, row.var, row.units, DATATYPE_INT64) > 0 ? 1 : 0;
        return site.cell;
    case Handler::DividedRead: {
        const qint32 raw = qint32(stateValue(&site.readVar, row.var, row.units, DATATYPE_INT32));
        // Integer division truncates toward zero. For example, 250 with arg 100 gives 2, and arg 0
        // gives 0 instead of dividing.
        storeInteger(row.arg ? raw / row.arg : 0, entry, site.cell);
        return site.cell;
    }
    case Handler::NeedleRead:
        // Divides by 127. For example, 127 gives 1.0 and -64 gives about -0.504.
        storeReal(double(float(stateValue(&site.readVar, row.var, row.units, DATATYPE_INT32))) / 127.0, entry,
                  site.cell);
        return site.cell;
    case Handler::StationPosition: {
        alignas(8) quint8 scratch[64] = {};
        const int id = variable(&site.readVar, row.var, "", DATATYPE_LATLONALT);
        const FsSimConnect::SimVarRecord *record = id > 0 ? m_manager->varAt(quint16(id)) : nullptr;
        double member = 0.0;
        // The LATLONALT record holds three doubles, and arg 0, 1 or 2 picks the one at offset 8 *
        // arg. Any failed check leaves the cell as it was.
        if (record && record->size <= sizeof scratch && row.arg >= 0 && row.arg < 3 && m_manager->getData(id, scratch)) {
            std::memcpy(&member, scratch + 8 * row.arg, sizeof member);
            storeReal(member, entry, site.cell);
        }
        return site.cell;
    }
    case Handler::DmeSpeed: {
        const float speed = float(realValue(&site.readVar, row.var, row.units));
        // Speeds under 1 read as 0.
        storeReal(speed < 1.0f ? 0.0 : double(speed), entry, site.cell);
        return site.cell;
    }
    case Handler::ProductRead: {
        const int a = variable(&site.readVar, row.var, row.units, DATATYPE_FLOAT32);
        const int b = variable(&site.readVar2, row.var2, row.units2, DATATYPE_FLOAT32);
        // The product of two float variables; if either one is unregistered, the result is 0.
        const float product = a > 0 && b > 0 ? m_manager->getFloat(a) * m_manager->getFloat(b) : 0.0f;
        storeReal(double(product), entry, site.cell);
        return site.cell;
    }
    case Handler::BelowStatus:
        // row.data is in thousandths, so data 500 compares against 0.5.
        site.cell[0] = realValue(&site.readVar, row.var, row.units) < double(row.data) / 1000.0 ? 1 : 0;
        return site.cell;
    case Handler::IntercomStatus: {
        const qint64 mode = stateValue(&site.readVar, row.var, row.units, DATATYPE_INT32);
        const bool active = stateValue(&site.readVar2, row.var2, row.units2, DATATYPE_INT32) == 1;
        // With arg 0 the mode must be 0 or 1; with any other arg it must be 1 or above. Either
        // way, var2 must also read exactly 1.
        site.cell[0] = active && (row.arg == 0 ? mode < 2 : mode >= 1) ? 1 : 0;
        return site.cell;
    }
    case Handler::SimulatorIdentity: {
        const SimIdentity &identity = SimIdentityTable::row(PluginBuild::current().simulatorCode);
        std::memset(site.cell, 0, sizeof site.cell);
        // arg 0 and 2 store manufacturerId and productId as numbers, arg 1 stores the manufacturer
        // text, and any other arg stores the product text.
        if (row.arg == 0 || row.arg == 2)
            storeInteger(row.arg == 0 ? identity.manufacturerId : identity.productId, entry, site.cell);
        else
            strncpySafe(reinterpret_cast<char *>(site.cell), entry.size,
                        row.arg == 1 ? identity.manufacturer : identity.product);
        return site.cell;
    }
    case Handler::LinkField:
        // arg 0 gives the application version text, 1 the frame rate, 2 the simulation rate, and
        // any other value the paused flag.
        switch (row.arg) {
        case 0: {
            const QByteArray version = m_manager->applicationVersion().toLatin1();
            std::memset(site.cell, 0, sizeof site.cell);
            strncpySafe(reinterpret_cast<char *>(site.cell), entry.size, version.constData());
            break;
        }
        case 1: storeReal(m_manager->frameRate(), entry, site.cell); break;
        case 2: storeReal(m_manager->simulationRate(), entry, site.cell); break;
        default: storeInteger(m_manager->paused(), entry, site.cell); break;
        }
        return site.cell;
    case Handler::ScriptStatus:
        // Script slot arg is queried with 0, and any nonzero result reads as 1.
        site.cell[0] = m_manager->fsscript_get(quint16(row.arg), 0) != 0 ? 1 : 0;
        return site.cell;
    case Handler::AboveStatus:
        // Reads 1 when var2 exceeds var.
        site.cell[0] = realValue(&site.readVar2, row.var2, row.units2) > realValue(&site.readVar, row.var, row.units)
                           ? 1 : 0;
        return site.cell;
    case Handler::GearDownStatus:
        // Only exactly 100 counts as down.
        site.cell[0] = realValue(&site.readVar, row.var, row.units) == 100.0 ? 1 : 0;
        return site.cell;
    case Handler::GearTransition: {
        // The gear counts as moving when any of the three positions is strictly between 0 and 100.
        // All three use row.units.
        const auto moving = [](double p) { return p > 0.0 && p < 100.0; };
        site.cell[0] = moving(realValue(&site.readVar, row.var, row.units))
                               || moving(realValue(&site.readVar2, row.var2, row.units))
                               || moving(realValue(&site.readVar3, row.var3, row.units))
                           ? 1 : 0;
        return site.cell;
    }
    case Handler::DmeTime: {
        const double distance = realValue(&site.readVar, row.var, row.units);
        const double speed = realValue(&site.readVar2, row.var2, row.units2);
        // Computes distance / speed * 60. For example, 30 and 120 give 15; a speed of 1 or less
        // gives 0.
        storeReal(speed > 1.0 ? distance / speed * 60.0 : 0.0, entry, site.cell);
        return site.cell;
    }
    case Handler::AirspeedHoldStatus: {
        const quint8 low = quint8(stateValue(&site.readVar, row.var, row.units, DATATYPE_INT64));
        // Only the low byte is kept, and 1 is reported as 2. For example, 0 stays 0 and 3 stays 3.
        site.cell[0] = low == 1 ? 2 : low;
        return site.cell;
    }
    case Handler::AltitudeLockStatus: {
        const qint64 lock = stateValue(&site.readVar, row.var, row.units, DATATYPE_INT64);
        const qint64 vertical = stateValue(&site.readVar2, row.var2, row.units2, DATATYPE_INT64);
        // Lock off with vertical off gives 0, vertical alone gives 1, and lock alone gives 2.
        if (lock == 0 && vertical == 0)
            site.cell[0] = 0;
        else if (lock == 0 && vertical == 1)
            site.cell[0] = 1;
        else if (lock == 1 && vertical == 0)
            site.cell[0] = 2;
        return site.cell;
    }
    case Handler::LocalToggle:
    case Handler::StoredSelection:
        // Local toggles and selections read the group's state byte, which writeRow fills.
        site.cell[0] = state(row.arg);
        return site.cell;
    case Handler::StoredValue:
    case Handler::ConstantStatus:
        // StoredValue returns what the last write copied into the cell; ConstantStatus returns the
        // cell as it is.
        return site.cell;
    case Handler::ConstantText:
        std::memset(site.cell, 0, sizeof site.cell);
        strncpySafe(reinterpret_cast<char *>(site.cell), entry.size, row.text ? row.text : "");
        return site.cell;
    case Handler::ConstantNumber:
        // arg is stored as the number, narrowed to the row's width.
        storeInteger(row.arg, entry, site.cell);
        return site.cell;
    case Handler::LocalClock:
        storeInteger(localClockField(row.arg), entry, site.cell);
        return site.cell;
    case Handler::ScriptCommand:
        storeInteger(m_manager->fsscript_get(quint16(row.arg), row.data), entry, site.cell);
        return site.cell;
    default:
        return nullptr;
    }
}

void TranslationGroup::writeRow(const TranslationRow &row, Site &site, const VarCatalogRow &entry,
                                const quint8 *value)
{
    // The written state comes from writeVar if set, else var2, else var, and the units follow the
    // same choice. The type comes only from var2 or var.
    const char *stateName = row.writeVar ? row.writeVar : row.var2 ? row.var2 : row.var;
    const char *stateUnits = row.writeVar ? row.writeUnits : row.var2 ? row.units2 : row.units;
    const quint32 stateType = row.var2 ? row.varType2 : row.varType;
    switch (row.write) {
    case Handler::EventPress:
        if (event(&site.event, row.event) > 0)
            m_manager->setEvent(site.event, quint32(row.data));
        break;
    case Handler::Encoder:
        if (event(&site.event, row.event) > 0 && event(&site.event2, row.event2) > 0)
            m_manager->setEventEncoder(site.event, row.data, site.event2, row.data2, valueAs<qint16>(value));
        break;
    case Handler::DownUpPress:
        // Value 1 sends event with data, value 3 sends event2 with data2, and other values do
        // nothing.
        if (value[0] == 1 && event(&site.event, row.event) > 0)
            m_manager->setEvent(site.event, quint32(row.data));
        else if (value[0] == 3 && event(&site.event2, row.event2) > 0)
            m_manager->setEvent(site.event2, quint32(row.data2));
        break;
    case Handler::ShortOrLongPress:
        // Value 1 starts the hold timer and value 3 ends it. A hold of 1000 ms or more picks
        // event2, so 1200 ms is long and 400 ms is short. Nothing is sent unless longPressBuild()
        // also holds.
        if (value[0] == 1) {
            site.held.start();
        } else if (value[0] == 3 && site.held.isValid() && longPressBuild()) {
            const bool isLong = site.held.elapsed() >= 1000;
            site.held.invalidate();
            if (event(isLong ? &site.event2 : &site.event, isLong ? row.event2 : row.event) > 0)
                m_manager->setEvent(isLong ? site.event2 : site.event, quint32(isLong ? row.data2 : row.data));
        }
        break;
    case Handler::LocalToggle:
        // A negative arg turns into a huge size_t and fails this bound. The byte flips between 0
        // and 1, with any nonzero value becoming 0.
        if (size_t(row.arg) < m_state.size())
            m_state[size_t(row.arg)] = m_state[size_t(row.arg)] ? 0 : 1;
        break;
    case Handler::StoredSelection:
        if (size_t(row.arg) < m_state.size())
            m_state[size_t(row.arg)] = value[0];
        break;
    case Handler::StoredValue:
        // Copies the written bytes into the cell, where a StoredValue read returns them.
        if (entry.size <= sizeof site.cell)
            std::memcpy(site.cell, value, entry.size);
        break;
    case Handler::StateFirst: {
        // StateAsDouble makes the state read as a double. A zero state sends event with data; a
        // nonzero one sends event2 with data2.
        const quint32 type = row.flags & StateAsDouble ? DATATYPE_FLOAT64 : DATATYPE_INT64;
        const int state = variable(&site.writeVar, stateName, stateUnits, type);
        if (state <= 0)
            break;
        const bool zero = type == DATATYPE_FLOAT64 ? m_manager->getDouble(state) == 0.0
                                                   : m_manager->getInt64(state) == 0;
        int *cache = zero ? &site.event : &site.event2;
        if (event(cache, zero ? row.event : row.event2) > 0)
            m_manager->setEvent(*cache, quint32(zero ? row.data : row.data2));
        break;
    }
    case Handler::SetVariable:
        if (variable(&site.writeVar, stateName, stateUnits, DATATYPE_FLOAT64) > 0)
            m_manager->setDouble(site.writeVar, double(valueAs<float>(value)));
        break;
    case Handler::SelectThroughToggle:
        if (variable(&site.writeVar, stateName, stateUnits ? stateUnits : "Bool", DATATYPE_INT64) > 0
            && event(&site.event, row.event) > 0)
            m_manager->setVarByToggle(site.writeVar, site.event, value[0]);
        break;
    case Handler::SetWhenDifferent: {
        const bool narrow = stateType == DATATYPE_INT32;
        if (variable(&site.writeVar, stateName, stateUnits, narrow ? DATATYPE_INT32 : DATATYPE_INT64) <= 0
            || event(&site.event, row.event) <= 0)
            break;
        const qint64 current = narrow ? m_manager->getInt32(site.writeVar) : m_manager->getInt64(site.writeVar);
        // The event is sent only when the state differs from the written byte; for example, state
        // 1 with a write of 1 sends nothing. It carries row.data when FixedData is set, else the
        // byte.
        if (current != qint64(value[0]))
            m_manager->setEvent(site.event, row.flags & FixedData ? quint32(row.data) : quint32(value[0]));
        break;
    }
    case Handler::EventFromVariable:
        if (event(&site.event, row.event) > 0)
            m_manager->setEvent(site.event, eventData(&site.writeVar, stateName, stateUnits, stateType));
        break;
    case Handler::AltitudeLockPush:
        altitudeLockPush(row, site, value[0]);
        break;
    case Handler::BuildPress: {
        // The 2020 build sends event2 with data2; the other builds send event with data.
        const bool fs2020 = fs2020Build();
        int *cache = fs2020 ? &site.event2 : &site.event;
        if (event(cache, fs2020 ? row.event2 : row.event) > 0)
            m_manager->setEvent(*cache, quint32(fs2020 ? row.data2 : row.data));
        break;
    }
    case Handler::ActiveAdfEncoder:
        activeAdfEncoder(row, site, valueAs<qint16>(value));
        break;
    case Handler::LeverSet: {
        const float x = valueAs<float>(value);
        if (std::isnan(x) || event(&site.event, row.event) <= 0)
            break;
        // With arg 1, negative input is scaled by 16384 and shifted by -32768. Otherwise x * 32768
        // - 16384 applies, so 0 gives -16384, 0.5 gives 0 and 1 gives 16384. The result is bounded
        // to int32 before the cast.
        const float data = row.arg == 1 && x < 0.0f ? x * 16384.0f - 32768.0f : x * 32768.0f - 16384.0f;
        m_manager->setEvent(site.event, quint32(qint32(qBound(-2147483648.0, std::trunc(double(data)), 2147483647.0))));
        break;
    }
    case Handler::FlightLoad: {
        const char *text = reinterpret_cast<const char *>(value);
        // strnlen bounds the path to the row's width even without a terminator, and the QByteArray
        // copy adds one.
        const QByteArray path(text, qsizetype(strnlen(text, entry.size)));
        m_manager->flightLoad(path.constData());
        break;
    }
    case Handler::MagnetoSet: {
        // The starter variable is registered before the events are checked. event2 gets 1 only
        // when the position is 4 and that variable reads nonzero.
        const int starter = variable(&site.writeVar, stateName, stateUnits, DATATYPE_INT64);
        if (event(&site.event, row.event) <= 0 || event(&site.event2, row.event2) <= 0)
            break;
        m_manager->setEvent(site.event, value[0]);
        const bool held = value[0] == 4 && starter > 0 && m_manager->getInt64(starter) != 0;
        m_manager->setEvent(site.event2, held ? 1 : 0);
        break;
    }
    case Handler::AxisSet: {
        float x = valueAs<float>(value);
        if (std::isnan(x) || event(&site.event, row.event) <= 0)
            break;
        // The bounds passed are -1 to 1 for arg 0 and 0 to 1 otherwise. Then x * data + data2 is
        // truncated, so 0.5 with data 16384 and data2 0 sends 8192.
        m_envelope.rangeFloat(x, row.arg == 0 ? -1.0f : 0.0f, 1.0f);
        const float scaled = x * float(row.data) + float(row.data2);
        m_manager->setEvent(site.event, quint32(qint32(std::trunc(scaled))));
        break;
    }
    case Handler::EventWithValue: {
        const std::optional<qint64> data = writtenValue(value, entry);
        if (data && event(&site.event, row.event) > 0)
            m_manager->setEvent(site.event, quint32(*data));
        break;
    }
    case Handler::ClockSet: {
        const std::optional<qint64> data = writtenValue(value, entry);
        if (data && event(&site.event, row.event) > 0 && event(&site.event2, row.event2) > 0) {
            const quint32 seconds = quint32(*data);
            // Seconds are taken modulo one day and leftover seconds are dropped. For example,
            // 45296 sends hour 12 and minute 34.
            m_manager->setEvent(site.event, (seconds % 86400u) / 3600u);
            m_manager->setEvent(site.event2, (seconds % 3600u) / 60u);
        }
        break;
    }
    case Handler::ScriptCommand:
        if (const std::optional<qint64> data = writtenValue(value, entry))
            m_manager->fsscript_set(quint16(row.arg), qint32(*data));
        break;
    case Handler::ScriptPress:
        // Sends row.data to slot arg on every write, whatever the value.
        m_manager->fsscript_set(quint16(row.arg), row.data);
        break;
    case Handler::ScriptOnDown:
        if (value[0] == 1)
            m_manager->fsscript_set(quint16(row.arg), row.data);
        break;
    case Handler::ScriptShortOrLong:
        // Works like ShortOrLongPress without the build check. A short press sets slot arg to 1; a
        // hold of 1000 ms or more sets slot data to 1 instead.
        if (value[0] == 1) {
            site.held.start();
        } else if (value[0] == 3 && site.held.isValid()) {
            const bool isLong = site.held.elapsed() >= 1000;
            site.held.invalidate();
            m_manager->fsscript_set(quint16(isLong ? row.data : row.arg), 1);
        }
        break;
    case Handler::ScriptSplitEncoder: {
        const qint16 steps = valueAs<qint16>(value);
        // Zero and positive steps go to slot arg. Negative steps go to slot data as a positive
        // count, so -3 sends 3.
        if (steps >= 0)
            m_manager->fsscript_set(quint16(row.arg), steps);
        else
            m_manager->fsscript_set(quint16(row.data), -qint32(steps));
        break;
    }
    default:
        break;
    }
}
