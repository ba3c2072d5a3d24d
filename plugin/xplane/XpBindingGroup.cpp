/*
 * Carries out one catalogue group's X-Plane bindings. The constructor maps each id from firstId to
 * lastId to its table row and gives it a Site whose value cell is zeroed and sized from the
 * catalogue row. read and write look the row up by id and dispatch on its XpRead or XpWrite kind.
 * Command and dataref handles are resolved on first use and kept in the Site, so later calls reuse
 * the manager's record index. Reads fill the cell from the managers' cached values and return it,
 * writes hand work to the managers, and the group's flag bytes link Flag reads, FlagSteps and the
 * scenery action.
 */
#include "plugin/xplane/XpBindingGroup.h"

#include "catalog/VarCatalog.h"
#include "common/OsTools.h"
#include "common/SafeText.h"
#include "plugin/core/CatalogIdentity.h"
#include "plugin/core/SimIdentityTable.h"
#include "plugin/xplane/XpCommands.h"
#include "plugin/xplane/XpDataRefs.h"
#include "plugin/xplane/XpInstructorManager.h"

#include <QPointer>
#include <QThread>
#include <QtEndian>

#include <cmath>
#include <cstring>

namespace {

// Indexed by XpOverride; slot 0 (NoOverride) has no dataref, and takeOverride returns before
// indexing it.
const char *const OverrideDataRefs[] = {
    nullptr,
    "sim/operation/override/override_joystick",
    "sim/operation/override/override_toe_brakes",
};

// The simulator identity row of X-Plane 11.
constexpr quint32 XPlane11 = 12;
// The restart and shutdown asked for by the scenery action byte come after this.
constexpr int PowerActionDelayMs = 3000;

// The further datarefs of a row are scalars of its element type.
int scalarType(int dataType)
{
    // A float-array row's dataRef2 and dataRef3 resolve as plain floats, so a propeller row of
    // XplmTypeFloatArray reads its redline and minimum governor as XplmTypeFloat.
    switch (dataType) {
    case XplmTypeFloatArray: return XplmTypeFloat;
    case XplmTypeIntArray: return XplmTypeInt;
    default: return dataType;
    }
}

float floatOf(const quint8 *value)
{
    // The value bytes are little-endian whatever the host is; only the first four are read.
    return qFromLittleEndian<float>(value);
}

qint16 stepsOf(const quint8 *value)
{
    // The first two bytes as a signed number: bytes FF FF give -1, one detent down.
    return qFromLittleEndian<qint16>(value);
}

// A restart or shutdown on a timer of the calling thread (the writing client's
// connection): it happens only while that thread runs. One tool per thread, going
// with it, takes every request of that connection; each request's timer ends when it fires.
void powerActionLater(bool reboot)
{
    // Each connection thread has its own tool; the QPointer turns null once the tool is deleted,
    // so a later call on a new thread of the same storage builds another.
    thread_local QPointer<OsTools> tools;
    if (!tools) {
        tools = new OsTools;
        // The tool is queued for deletion when its thread finishes, so it never outlives the
        // connection that made it.
        QObject::connect(QThread::currentThread(), &QThread::finished, tools, &QObject::deleteLater,
                         Qt::DirectConnection);
    }
    // Both actions wait PowerActionDelayMs (3000 ms) before they happen.
    if (reboot)
        tools->systemReboot(PowerActionDelayMs);
    else
        tools->systemShutdown(PowerActionDelayMs);
}

} // namespace

// Both vectors get one entry per id in the range (ids 312 to 348 give 37), and every row index
// starts at -1, so ids no row names stay unbound.
XpBindingGroup::XpBindingGroup(const XpGroupTable &table, quint16 firstId, quint16 lastId)
    : m_commands(XpCommands::Manager::instance()),
      m_dataRefs(XpDataRefs::Manager::instance()),
      m_instructor(XpInstructorManager::instance()),
      m_table(table),
      m_first(firstId),
      m_last(lastId),
      m_rowIndex(size_t(lastId - firstId + 1), -1),
      m_sites(size_t(lastId - firstId + 1))
{
    for (size_t i = 0; i < table.rows.size(); ++i) {
        const XpBinding &row = table.rows[i];
        // In a relative table the row ids are offsets: with firstId 100, a row with id 7 binds id
        // 107.
        const int base = table.relative ? firstId : 0;
        // A last of 0 binds the row's id alone; latched(12, 23) binds the 12 ids 12 to 23.
        const int last = (row.last ? row.last : row.id) + base;
        for (int id = row.id + base; id <= last; ++id) {
            // Ids outside the group's range are skipped, so a shared table may name more ids than
            // a group has.
            if (id < firstId || id > lastId)
                continue;
            // Where two rows name one id, the later row wins and its site is rebuilt.
            m_rowIndex[size_t(id - firstId)] = int(i);
            Site &site = m_sites[size_t(id - firstId)];
            // Every later store into the cell is clipped to this catalogue size.
            site.cell.assign(VarCatalog::row(id)->size, 0);
            site.type = VarCatalog::row(id)->type;
            // readValue leaves Constant cells as they are, so this is their only value; zero() and
            // idle() rows store 0 here.
            if (row.read == XpRead::Constant)
                storeInteger(site, row.arg);
        }
    }
}

const XpBinding *XpBindingGroup::binding(quint16 id) const
{
    // Ids outside the range answer null before the vector is indexed.
    if (id < m_first || id > m_last)
        return nullptr;
    const int row = m_rowIndex[size_t(id - m_first)];
    return row < 0 ? nullptr : &m_table.rows[size_t(row)];
}

XpBindingGroup::Site *XpBindingGroup::siteOf(quint16 id)
{
    // Null exactly when binding is null, so callers that checked binding can dereference it.
    return binding(id) ? &m_sites[size_t(id - m_first)] : nullptr;
}

int XpBindingGroup::command(int &cell, const char *name)
{
    // Only a record index above 0 counts as resolved; a null name returns the cell unchanged, -1
    // while unused.
    if (cell > 0 || !name)
        return cell;
    // Names with a '/' are full commands; the others get the table's prefix and suffix, so
    // "VOL_CW" with "RXP/GTN/" and "_1" becomes "RXP/GTN/VOL_CW_1".
    if (std::strchr(name, '/')) {
        m_commands->add(&cell, name);
    } else {
        const QByteArray whole = QByteArray(m_table.commandPrefix) + name + m_table.commandSuffix;
        m_commands->add(&cell, whole.constData());
    }
    return cell;
}

// The down command named like the up one, its final "_up" made "_down".
int XpBindingGroup::stepDown(int &cell, const char *up)
{
    // "sim/radios/stby_com1_coarse_up" becomes "sim/radios/stby_com1_coarse_down"; a name without
    // "_up" simply gets "_down" appended.
    if (cell > 0 || !up)
        return cell;
    QByteArray name(up);
    if (name.endsWith("_up"))
        name.chop(3);
    return command(cell, (name + "_down").constData());
}

int XpBindingGroup::dataRef(Site &site, const XpBinding &row, int which)
{
    // which (0 to 2) picks dataRef, dataRef2 or dataRef3, each with its own handle cell in the
    // site.
    const char *const names[] = {row.dataRef, row.dataRef2, row.dataRef3};
    int &cell = site.dataRef[which];
    if (cell <= 0 && names[which]) {
        // Only the first dataref takes the row's type and array index; the others are scalars of
        // the element type with index -1.
        if (which == 0)
            m_dataRefs->add(&cell, row.dataRef, row.dataType, row.index, 0, false);
        else
            m_dataRefs->add(&cell, names[which], scalarType(row.dataType), -1, 0, false);
    }
    return cell;
}

// The axis is the plug-in's from the first write on: nothing sets an override back.
void XpBindingGroup::takeOverride(int kind)
{
    // Only kinds 1 and 2 take an override; 0 and anything else do nothing.
    if (kind <= NoOverride || kind > ToeBrakesOverride)
        return;
    int &cell = m_overrideCells[kind];
    m_dataRefs->add(&cell, OverrideDataRefs[kind], XplmTypeInt, -1, 0, true);
    // The override is set only while it reads 0, so later writes leave it alone.
    if (m_dataRefs->getInt(cell) == 0)
        m_dataRefs->setInt(cell, 1);
}

void XpBindingGroup::steps(Site &site, qint16 delta, const char *up, const char *down, int upCell, int downCell)
{
    // The cell pairs keep FlagSteps' two command pairs apart: Steps uses cells 0 and 1, the other
    // pair cells 2 and 3.
    const int upIndex = command(site.command[upCell], up);
    const int downIndex = down ? command(site.command[downCell], down) : stepDown(site.command[downCell], up);
    // The encoder gets the signed detent count and both command handles; the sign picks which one
    // runs.
    m_commands->encoder(delta, upIndex, downIndex);
}

// The scenery byte's action: 1 quits X-Plane (the row's command), 2 restarts
// and 3 shuts down the computer.
void XpBindingGroup::runAction(Site &site, const XpBinding &row)
{
    // The scenery flag was set by ActionAll or ActionScenery just before this call; 0 and values
    // above 3 do nothing.
    switch (m_flags[SceneryAction]) {
    case 1:
        // Command cell 0 holds the row's command, the quit command in SystemGeneral.
        m_commands->once(command(site.command[0], row.command));
        break;
    case 2:
        powerActionLater(true);
        break;
    case 3:
        powerActionLater(false);
        break;
    default:
        break;
    }
}

// Integers go into the cell's type: a float or double cell takes the number, any
// other the low bytes.
void XpBindingGroup::storeInteger(Site &site, qint64 value)
{
    if (site.type == VarType::Float) {
        // A float cell takes the number itself: 1 is stored as 1.0f, not as the bytes 01 00 00 00.
        storeFloat(site, float(value));
    } else if (site.type == VarType::Double) {
        const double number = double(value);
        std::memcpy(site.cell.data(), &number, qMin(sizeof number, site.cell.size()));
    } else {
        // Low bytes in little-endian order: 258 into a 2-byte cell gives 02 01, into a 1-byte cell
        // 02.
        quint8 bytes[8];
        qToLittleEndian(value, bytes);
        std::memcpy(site.cell.data(), bytes, qMin(sizeof bytes, site.cell.size()));
    }
}

void XpBindingGroup::storeFloat(Site &site, float value)
{
    // The float's bytes are copied as the host holds them, clipped to the cell size.
    std::memcpy(site.cell.data(), &value, qMin(sizeof value, site.cell.size()));
}

const quint8 *XpBindingGroup::read(quint16 id)
{
    const XpBinding *row = binding(id);
    // Unbound ids and rows without a read kind answer null.
    if (!row || row->read == XpRead::None)
        return nullptr;
    Site &site = *siteOf(id);
    // readValue fails only for None, which is already excluded, so a bound readable id always
    // answers its cell.
    return readValue(*row, site) ? site.cell.data() : nullptr;
}

bool XpBindingGroup::readValue(const XpBinding &row, Site &site)
{
    switch (row.read) {
    case XpRead::None:
        return false;
    // These kinds answer the cell as it stands: the constructor's value or the last Store or
    // PushBack.
    case XpRead::Constant:
    case XpRead::Stored:
        break;
    case XpRead::Float:
        // Scaled on read: 29.92 inHg with a factor of 33.8639 reads about 1013.2.
        storeFloat(site, m_dataRefs->getFloat(dataRef(site, row)) * row.scale);
        break;
    case XpRead::FloatNegated:
        storeFloat(site, -m_dataRefs->getFloat(dataRef(site, row)));
        break;
    case XpRead::DoubleAsFloat:
        storeFloat(site, float(m_dataRefs->getDouble(dataRef(site, row))));
        break;
    case XpRead::FloatPositive:
        storeInteger(site, m_dataRefs->getFloat(dataRef(site, row)) > 0 ? 1 : 0);
        break;
    case XpRead::FloatReciprocal: {
        // No period yet: the rate stays as it was rather than becoming infinite.
        const float period = m_dataRefs->getFloat(dataRef(site, row));
        // A period of 0.02 reads 50; a period of 0 keeps the last value.
        if (period != 0)
            storeFloat(site, 1.0f / period);
        break;
    }
    case XpRead::IntCopy:
        storeInteger(site, m_dataRefs->getInt(dataRef(site, row)));
        break;
    case XpRead::IntNotZero:
        storeInteger(site, m_dataRefs->getInt(dataRef(site, row)) != 0 ? 1 : 0);
        break;
    case XpRead::IntEquals:
        storeInteger(site, m_dataRefs->getInt(dataRef(site, row)) == row.arg ? 1 : 0);
        break;
    case XpRead::IntTimes10:
        // Widened before multiplying so the product cannot wrap an int: 3650 reads 36500.
        storeInteger(site, qint64(m_dataRefs->getInt(dataRef(site, row))) * 10);
        break;
    case XpRead::AnyNotZero:
    case XpRead::FirstNotZero: {
        // Every dataref is resolved before the first is read; reading stops at the first set one.
        const int cells[] = {dataRef(site, row, 0), dataRef(site, row, 1), dataRef(site, row, 2)};
        int first = 0;
        // Unresolved cells (0 or below) are skipped. For outer 0, middle 1 and inner 1, first
        // becomes 2; AnyNotZero turns that into 1.
        for (int i = 0; i < 3 && !first; ++i)
            if (cells[i] > 0 && m_dataRefs->getInt(cells[i]) != 0)
                first = i + 1;
        storeInteger(site, row.read == XpRead::AnyNotZero ? (first ? 1 : 0) : first);
        break;
    }
    case XpRead::AllNotZero: {
        // Both datarefs are read every time; neither read is skipped.
        const bool a = m_dataRefs->getInt(dataRef(site, row, 0)) != 0;
        const bool b = m_dataRefs->getInt(dataRef(site, row, 1)) != 0;
        storeInteger(site, a && b ? 1 : 0);
        break;
    }
    case XpRead::PropellerRatio: {
        // Redline 2000, minimum 1600 and position 1800 give (1800 - 1600) / 400 = 0.5; a span of 0
        // or less keeps the last value.
        const float redline = m_dataRefs->getFloat(dataRef(site, row, 1));
        const float minimum = m_dataRefs->getFloat(dataRef(site, row, 2));
        const float position = m_dataRefs->getFloat(dataRef(site, row, 0));
        const float span = redline - minimum;
        if (span > 0)
            storeFloat(site, (position - minimum) / span);
        break;
    }
    case XpRead::VersionText: {
        const int version = m_dataRefs->getInt(dataRef(site, row));
        // Zeroed first, so no byte of a longer earlier text survives. 11550 gives 1, 11550/1000 %
        // 10 = 1 and 11550/100 % 10 = 5, so "1.1.5".
        std::fill(site.cell.begin(), site.cell.end(), 0);
        snprintfSafe(reinterpret_cast<char *>(site.cell.data()), site.cell.size(), "%d.%d.%d", version / 10000,
                     (version / 1000) % 10, (version / 100) % 10);
        break;
    }
    case XpRead::Text:
        // Zeroed first so a shorter text leaves no bytes of an earlier one.
        std::fill(site.cell.begin(), site.cell.end(), 0);
        strncpySafe(reinterpret_cast<char *>(site.cell.data()), site.cell.size(), row.text);
        break;
    case XpRead::Identity: {
        const SimIdentity &identity = SimIdentityTable::row(XPlane11);
        // Arguments 0 and 2 are numeric ids, 1 and 3 texts; any other argument reads the product
        // text.
        if (row.arg == 0 || row.arg == 2) {
            storeInteger(site, row.arg == 0 ? identity.manufacturerId : identity.productId);
        } else {
            std::fill(site.cell.begin(), site.cell.end(), 0);
            strncpySafe(reinterpret_cast<char *>(site.cell.data()), site.cell.size(),
                        row.arg == 1 ? identity.manufacturer : identity.product);
        }
        break;
    }
    case XpRead::Clock:
        storeInteger(site, localClockField(row.arg));
        break;
    case XpRead::Flag:
        // flag answers 0 for an index outside 0 to 7.
        storeInteger(site, flag(row.arg));
        break;
    case XpRead::Instructor:
        // The instructor manager writes the record straight into the value cell.
        m_instructor->get(XpInstructor::Record(row.arg), site.cell.data());
        break;
    }
    return true;
}

bool XpBindingGroup::write(quint16 id, const quint8 *value)
{
    const XpBinding *row = binding(id);
    // An unbound id, a null value or a Refused row is not taken and nothing happens.
    if (!row || !value || row->write == XpWrite::Refused)
        return false;
    return writeValue(*row, *siteOf(id), value);
}

bool XpBindingGroup::writeValue(const XpBinding &row, Site &site, const quint8 *value)
{
    switch (row.write) {
    case XpWrite::Refused:
        return false;
    case XpWrite::Accept:
        break;
    case XpWrite::Once:
        m_commands->once(command(site.command[0], row.command));
        break;
    case XpWrite::Press:
        // Only the byte 1 runs the command; every other byte is still taken.
        if (value[0] == 1)
            m_commands->once(command(site.command[0], row.command));
        break;
    case XpWrite::Held:
        if (value[0] == 1 || value[0] == 3)
            m_commands->queue(command(site.command[0], row.command), value[0] == 1 ? -2 : -1);
        break;
    case XpWrite::Steps:
        steps(site, stepsOf(value), row.command, row.command2, 0, 1);
        break;
    case XpWrite::FlagSteps:
        // While the flag is 0 the first pair runs from cells 0 and 1; at 1 the second pair from
        // cells 2 and 3, e.g. the altitude knob's inner or outer ring.
        if (flag(row.arg) == 0)
            steps(site, stepsOf(value), row.command, row.command2, 0, 1);
        else
            steps(site, stepsOf(value), row.command3, row.command4, 2, 3);
        break;
    case XpWrite::HeadingSteps: m_dataRefs->adjustHeading(stepsOf(value)); break;
    case XpWrite::HeadingSync: m_dataRefs->syncHeading(); break;
    case XpWrite::CourseSteps: m_dataRefs->adjustCourse(stepsOf(value)); break;
    case XpWrite::CourseSync: m_dataRefs->syncCourse(); break;
    case XpWrite::CopilotCourseSteps: m_dataRefs->adjustCopilotCourse(stepsOf(value)); break;
    case XpWrite::CopilotCourseSync: m_dataRefs->syncCopilotCourse(); break;
    case XpWrite::AltitudeSteps: m_dataRefs->adjustAltitude(stepsOf(value)); break;
    case XpWrite::Axis: {
        float position = floatOf(value);
        // Not a number, or infinite: X-Plane keeps the axis where it is.
        if (!std::isfinite(position))
            break;
        takeOverride(row.arg);
        // Clamps into the row's range: 1.4 on a -1 to 1 axis is written as 1.
        m_envelope.rangeFloat(position, row.minimum, row.maximum);
        m_dataRefs->setFloat(dataRef(site, row), position);
        break;
    }
    case XpWrite::FloatFromByte:
        // The byte 1 is written as 1.0f.
        m_dataRefs->setFloat(dataRef(site, row), float(value[0]));
        break;
    case XpWrite::IntFromByte:
        m_dataRefs->setInt(dataRef(site, row), value[0]);
        break;
    case XpWrite::AdfPower:
        // Only 1 is changed, to 2; 0 and other bytes go in as they are.
        m_dataRefs->setInt(dataRef(site, row), value[0] == 1 ? 2 : value[0]);
        break;
    case XpWrite::Toggle:
    case XpWrite::ToggleBoth: {
        const int cell = dataRef(site, row);
        // Decided on the value the last flight loop fetched: 0 becomes 1, any other value 0.
        const int flipped = m_dataRefs->getInt(cell) == 0 ? 1 : 0;
        m_dataRefs->setInt(cell, flipped);
        if (row.write == XpWrite::ToggleBoth)
            m_dataRefs->setInt(dataRef(site, row, 1), flipped);
        break;
    }
    case XpWrite::SetInt:
        m_dataRefs->setInt(dataRef(site, row), row.arg);
        break;
    case XpWrite::AutopilotEngage:
    case XpWrite::FlightDirector: {
        // Decided on the mode (0 off, 1 flight director, 2 engaged) as the last flight loop read it.
        static constexpr int EngageNext[] = {2, 2, 1};
        static constexpr int DirectorNext[] = {1, 0, -1};
        const int cell = dataRef(site, row);
        const int mode = m_dataRefs->getInt(cell);
        // A mode outside 0 to 2, or the director button while engaged (-1), writes nothing.
        const int next = mode >= 0 && mode <= 2
                             ? (row.write == XpWrite::AutopilotEngage ? EngageNext : DirectorNext)[mode] : -1;
        if (next >= 0)
            m_dataRefs->setInt(cell, next);
        break;
    }
    case XpWrite::PropellerLever: {
        float lever = floatOf(value);
        if (!std::isfinite(lever))
            break;
        // Redline 2000, minimum 1600 and a lever of 0.25 write 1600 + 400 x 0.25 = 1700.
        m_envelope.rangeFloat(lever, 0.0f, 1.0f);
        const float redline = m_dataRefs->getFloat(dataRef(site, row, 1));
        const float minimum = m_dataRefs->getFloat(dataRef(site, row, 2));
        m_dataRefs->setFloat(dataRef(site, row), minimum + (redline - minimum) * lever);
        break;
    }
    case XpWrite::Store:
        // Copies exactly the cell's catalogue size from the value.
        std::memcpy(site.cell.data(), value, site.cell.size());
        break;
    case XpWrite::FlipFlag:
        // 0 becomes 1, any other value 0.
        m_flags[row.arg] = m_flags[row.arg] == 0 ? 1 : 0;
        break;
    case XpWrite::PushBack: {
        // Kept so the Stored read answers the last byte.
        site.cell[0] = value[0];
        // All four commands are resolved before one is chosen; the bytes 4 and above are stored
        // but run nothing.
        const int commands[] = {command(site.command[0], row.command), command(site.command[1], row.command2),
                                command(site.command[2], row.command3), command(site.command[3], row.command4)};
        if (value[0] < 4)
            m_commands->once(commands[value[0]]);
        break;
    }
    case XpWrite::Instructor:
        m_instructor->set(XpInstructor::Record(row.arg), value);
        break;
    case XpWrite::ActionByte:
        m_flags[row.arg] = value[0];
        break;
    case XpWrite::ActionAll:
        // All five action bytes take the value, the scenery one too, so runAction acts on the byte
        // just written.
        std::fill(m_flags, m_flags + ActionBytes, value[0]);
        runAction(site, row);
        break;
    case XpWrite::ActionScenery:
        // Only the scenery byte changes before the action runs on it.
        m_flags[row.arg] = value[0];
        runAction(site, row);
        break;
    }
    return true;
}
