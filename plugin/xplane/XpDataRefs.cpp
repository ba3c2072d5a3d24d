/*
 * Keeps a registry of X-Plane dataref bindings and their value buffers, shared between plug-in
 * threads and X-Plane's flight-loop thread under one mutex. Other threads call add to find or
 * create a record keyed by name, type, index and count, then read cached values and leave values
 * to write, which only copy bytes and set flags. process, on X-Plane's thread, resolves each
 * record's handle, writes pending values and reads requested ones. It also answers arrayLength
 * callers waiting on a condition variable and applies queued dial steps. Nothing else here calls
 * X-Plane, so a get returns what the last pass read.
 */
#include "plugin/xplane/XpDataRefs.h"

#include "common/Logger.h"
#include "common/SafeText.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QWaitCondition>

#include <cmath>
#include <cstring>
#include <limits>

namespace XpDataRefs {

// One arrayLength call waiting for a pass. It lives on the caller's stack and is listed in
// m_queries only while that caller waits, so the pass touches it only under the mutex.
struct Manager::LengthQuery
{
    QByteArray name;
    int dataType;
    // Stays -1 when X-Plane does not know the dataref with the asked type bit.
    int length = -1;
    // Set by the pass even when X-Plane gave no length, so a waiter stops as soon as one pass has
    // looked.
    bool answered = false;
};

namespace {

// Guards the key map, the record list, the last index, every record's flags
// and buffers, the dial adjustments and the length queries.
QMutex dataRefMutex;
// Woken after each pass that looked at length queries and whenever passes start or stop; waited on
// with dataRefMutex.
QWaitCondition lengthAnswered;

constexpr quint8 TypeInt32 = 5, TypeFloat = 9, TypeDouble = 10, TypeString = 11, TypeData = 12;

// The variable each X-Plane data type is served as; data bindings take their
// size from the count.
struct Shape
{
    int dataType;
    quint8 type;
    quint16 size;
};
// Int and int-array bindings are both served as one 32-bit int, and float arrays as one float,
// because an array binding holds the single element at its index.
constexpr Shape Shapes[] = {
    {XplmTypeInt, TypeInt32, 4},        {XplmTypeIntArray, TypeInt32, 4},
    {XplmTypeFloat, TypeFloat, 4},      {XplmTypeFloatArray, TypeFloat, 4},
    {XplmTypeDouble, TypeDouble, 8},
};

// For data bindings the size comes from count: 40 gives 40 bytes, 70000 wraps to 4464, and 0 or
// below gives size 0 and type 0, which add refuses. Index -1 makes the binding a string, any other
// index raw data. A data type missing from Shapes also gets size 0.
Shape shapeOf(int dataType, int index, int count)
{
    if (dataType == XplmTypeData) {
        const quint16 size = count > 0 ? quint16(count) : 0;  // the count's low 16 bits
        return {dataType, quint8(size ? (index == -1 ? TypeString : TypeData) : 0), size};
    }
    for (const Shape &shape : Shapes)
        if (shape.dataType == dataType)
            return shape;
    return {dataType, 0, 0};
}

// Joins the four fields with underscores, so name "a/b" with type 8, index -1 and count 40 keys as
// "a/b_8_-1_40"; bindings differing in any field get separate records.
QByteArray keyOf(const char *name, int dataType, int index, int count)
{
    return QByteArray(name) + '_' + QByteArray::number(dataType) + '_' + QByteArray::number(index) + '_'
           + QByteArray::number(count);
}

// Adds a delta to a pending step count, held at the int32 limits: 2147483640 plus 100 stays
// 2147483647 instead of wrapping negative.
qint32 saturatedSum(qint32 a, qint64 b)
{
    const qint64 sum = qint64(a) + b;
    return qint32(qBound(qint64(std::numeric_limits<qint32>::min()), sum, qint64(std::numeric_limits<qint32>::max())));
}

// A finite value truncated toward zero, kept inside the int32 range.
qint64 truncated(double value)
{
    // -3.7 gives -3 and 5e12 gives 2147483647; callers check finiteness before calling.
    return qint64(qBound(double(std::numeric_limits<qint32>::min()), std::trunc(value),
                         double(std::numeric_limits<qint32>::max())));
}

// The cached value of a served record, asking for a fresh read; 0 for none.
template <typename T>
T takeCached(DataRef *record)
{
    // served has already matched the type, so sizeof T equals the record's size: 4 for int and
    // float, 8 for double.
    T value{};
    if (record) {
        // Without keepReading, a binding is read again only while someone keeps asking for it.
        record->readRequested = 1;
        std::memcpy(&value, record->readBuffer, sizeof value);
    }
    return value;
}

// The record's size of bytes, left for the next pass; dropped when not writable.
void leaveToWrite(DataRef *record, const void *value)
{
    if (!record || !record->writable)
        return;
    // A second set before the pass overwrites the first, so only the latest value is written.
    std::memcpy(record->writeBuffer, value, record->size);
    record->writePending = 1;
}

// The dial step's own handles, used on X-Plane's thread only.
struct DialHandles
{
    XPLMDataRef heading = nullptr;
    XPLMCommandRef headingSync = nullptr;
    XPLMDataRef course = nullptr;
    XPLMCommandRef courseDirect = nullptr;
    XPLMDataRef copilotCourse = nullptr;
    XPLMCommandRef copilotCourseDirect = nullptr;
    XPLMDataRef altitude = nullptr;
} dialHandles;

// A step whose dataref or command X-Plane does not know yet stays pending.
void stepAngle(XPLMDataRef &handle, const char *name, qint32 &steps)
{
    if (!steps)
        return;
    // The handle is looked up only while null; a failed lookup returns before clearing steps, so
    // they wait for a later pass.
    if (!handle && !(handle = XPLMFindDataRef(name)))
        return;
    const float value = XPLMGetDataf(handle);
    if (std::isfinite(value)) {
        // The fraction of the dial value is dropped before the steps are added.
        const qint64 sum = truncated(value) + steps;
        // Wraps into 0..359 for negative sums too: 350 plus 15 gives 5, and 10 minus 25 gives -15,
        // then 345.
        XPLMSetDataf(handle, float(((sum % 360) + 360) % 360));
    }
    // Cleared even when the value was not finite, so those steps are dropped.
    steps = 0;
}

void stepCommand(XPLMCommandRef &handle, const char *name, quint8 &flag)
{
    if (!flag)
        return;
    if (!handle && !(handle = XPLMFindCommand(name)))
        return;
    // Runs the command once per flag, however many requests were raised since the last pass.
    XPLMCommandOnce(handle);
    flag = 0;
}

void stepAltitude(XPLMDataRef &handle, const char *name, qint32 &steps)
{
    if (!steps)
        return;
    if (!handle && !(handle = XPLMFindDataRef(name)))
        return;
    const float feet = XPLMGetDataf(handle);
    if (std::isfinite(feet)) {
        // Steps count tens of feet: 4995 ft is 499 tens, plus 3 steps gives 502, set as 5020 ft. A
        // result below zero sets 0.
        const qint64 tens = qMax<qint64>(0, truncated(double(feet) / 10.0) + steps);
        XPLMSetDataf(handle, float(tens * 10));
    }
    steps = 0;
}

} // namespace

Manager *Manager::instance()
{
    // A function-local static is initialised once even under concurrent first calls; the object is
    // never deleted, so returned pointers stay valid.
    static Manager *const manager = new Manager;
    return manager;
}

Manager::Manager()
    : m_logger(Logger::instance())
{
    m_logger->writeTrace("%s, create.", qUtf8Printable(name));
}

int Manager::lastIndex() const
{
    QMutexLocker locker(&dataRefMutex);
    return m_registry.lastIndex();
}

DataRef *Manager::add(int *indexCell, const char *dataRefName, int dataType, int index, int count,
                      bool keepReading)
{
    // A cell already holding an index means this caller registered before; it gets null without a
    // lookup.
    if (!indexCell || *indexCell > 0)
        return nullptr;
    *indexCell = 0;
    if (!dataRefName)
        return nullptr;
    const QByteArray key = keyOf(dataRefName, dataType, index, count);
    QMutexLocker locker(&dataRefMutex);
    const int found = m_registry.indexOf(key);
    // A zero from the registry's lookup ends with null and the cell left at 0.
    if (found == 0)
        return nullptr;
    // An existing binding is shared: the same key from another caller returns the same record and
    // index.
    if (found > 0) {
        DataRef *const record = m_registry.at(found);
        if (keepReading)
            record->keepReading = 1;
        *indexCell = found;
        return record;
    }
    if (m_registry.isFull())
        return nullptr;
    const Shape shape = shapeOf(dataType, index, count);
    auto *record = new DataRef{};
    // The record joins the registry before its size is checked, so a binding with size 0 keeps its
    // slot and index while the caller's cell stays 0.
    const int newIndex = m_registry.append(key, record);
    record->provider = Provider;
    record->id = quint16(newIndex);
    strncpySafe(record->name, sizeof record->name, dataRefName);
    // A string binding, data with index -1, reads from byte offset 0.
    record->index = dataType == XplmTypeData && index == -1 ? 0 : index;
    record->dataType = dataType;
    // Starts writable; the pass replaces this with X-Plane's answer when it resolves the handle.
    record->writable = 1;
    record->keepReading = keepReading ? 1 : 0;
    record->access = 3;
    record->type = shape.type;
    record->size = shape.size;
    if (!record->size)
        return nullptr;
    record->readBuffer = new quint8[record->size]();
    record->writeBuffer = new quint8[record->size]();
    *indexCell = newIndex;
    return record;
}

// Every caller holds dataRefMutex; this takes no lock itself. Requiring a handle means nothing is
// served before a pass has resolved the record.
DataRef *Manager::served(int index, quint8 type) const
{
    DataRef *const record = m_registry.at(index);
    return record && record->handle && record->size && record->type == type ? record : nullptr;
}

qint32 Manager::getInt(int index)
{
    QMutexLocker locker(&dataRefMutex);
    return takeCached<qint32>(served(index, TypeInt32));
}

float Manager::getFloat(int index)
{
    QMutexLocker locker(&dataRefMutex);
    return takeCached<float>(served(index, TypeFloat));
}

double Manager::getDouble(int index)
{
    QMutexLocker locker(&dataRefMutex);
    return takeCached<double>(served(index, TypeDouble));
}

bool Manager::getData(int index, quint8 *destination)
{
    QMutexLocker locker(&dataRefMutex);
    DataRef *const record = served(index, TypeData);
    // A null destination returns false without requesting a read.
    if (!destination || !record)
        return false;
    record->readRequested = 1;
    std::memcpy(destination, record->readBuffer, record->size);
    return true;
}

void Manager::setInt(int index, qint32 value)
{
    QMutexLocker locker(&dataRefMutex);
    leaveToWrite(served(index, TypeInt32), &value);
}

void Manager::setFloat(int index, float value)
{
    QMutexLocker locker(&dataRefMutex);
    leaveToWrite(served(index, TypeFloat), &value);
}

void Manager::setDouble(int index, double value)
{
    QMutexLocker locker(&dataRefMutex);
    leaveToWrite(served(index, TypeDouble), &value);
}

void Manager::setData(int index, const quint8 *value)
{
    QMutexLocker locker(&dataRefMutex);
    if (value)
        leaveToWrite(served(index, TypeData), value);
}

const DataRef *Manager::getRecord(int index) const
{
    QMutexLocker locker(&dataRefMutex);
    return m_registry.at(index);
}

void Manager::adjustHeading(int delta)
{
    QMutexLocker locker(&dataRefMutex);
    // Deltas accumulate between passes: +3 then -1 leave 2 steps, applied together.
    m_dials.headingSteps = saturatedSum(m_dials.headingSteps, delta);
    // Lets processDials return at once on passes with nothing queued.
    m_dials.pending = 1;
}

void Manager::syncHeading()
{
    QMutexLocker locker(&dataRefMutex);
    m_dials.headingSync = 1;
    m_dials.pending = 1;
}

void Manager::adjustCourse(int delta)
{
    QMutexLocker locker(&dataRefMutex);
    m_dials.courseSteps = saturatedSum(m_dials.courseSteps, delta);
    m_dials.pending = 1;
}

void Manager::syncCourse()
{
    QMutexLocker locker(&dataRefMutex);
    m_dials.courseDirect = 1;
    m_dials.pending = 1;
}

void Manager::adjustCopilotCourse(int delta)
{
    QMutexLocker locker(&dataRefMutex);
    m_dials.copilotCourseSteps = saturatedSum(m_dials.copilotCourseSteps, delta);
    m_dials.pending = 1;
}

void Manager::syncCopilotCourse()
{
    QMutexLocker locker(&dataRefMutex);
    m_dials.copilotCourseDirect = 1;
    m_dials.pending = 1;
}

void Manager::adjustAltitude(int delta)
{
    QMutexLocker locker(&dataRefMutex);
    m_dials.altitudeSteps = saturatedSum(m_dials.altitudeSteps, delta);
    m_dials.pending = 1;
}

DialAdjustments Manager::dials() const
{
    QMutexLocker locker(&dataRefMutex);
    // A copy taken under the lock, so its fields agree with one another.
    return m_dials;
}

int Manager::arrayLength(const char *dataRefName, int dataType, int waitMs)
{
    if (!dataRefName)
        return -1;
    QMutexLocker locker(&dataRefMutex);
    // Its address is listed for the pass and removed before this frame returns.
    LengthQuery query{QByteArray(dataRefName), dataType};
    m_queries.append(&query);
    // A negative waitMs gives a timer that never expires, so only an answer or a stop ends the
    // wait; zero gives up at the first wait.
    const QDeadlineTimer deadline(waitMs);
    // wait releases the mutex while blocked so the pass can run; the loop ends on an answer, on
    // passes stopping, or when wait returns false at the deadline, and other wakeups go round
    // again.
    while (!query.answered && m_passesRunning && lengthAnswered.wait(&dataRefMutex, deadline)) {
    }
    // Done on every exit path, before the frame holding the query goes away.
    m_queries.removeOne(&query);
    return query.answered ? query.length : -1;
}

void Manager::setPassesRunning(bool running)
{
    QMutexLocker locker(&dataRefMutex);
    m_passesRunning = running;
    // Waiters recheck m_passesRunning, so a stop releases every waiting arrayLength with -1.
    lengthAnswered.wakeAll();
}

void Manager::process()
{
    QMutexLocker locker(&dataRefMutex);
    // The mutex is held for the whole pass, so getters and setters on other threads block until it
    // ends.
    for (DataRef *record : m_registry.records()) {
        if (!record || !record->size)
            continue;
        if (!record->handle) {
            const XPLMDataRef handle = XPLMFindDataRef(record->name);
            // Resolved only when X-Plane knows the name and offers the wanted type bit; until then
            // the name is looked up again each pass.
            if (!handle || !(XPLMGetDataRefTypes(handle) & record->dataType))
                continue;
            record->handle = handle;
            // Setters drop values for datarefs X-Plane reports as read-only from here on.
            record->writable = XPLMCanWriteDataRef(handle) != 0;
        }
        // Writes come before reads, so a record with both flags reads back after its own write in
        // the same pass.
        if (record->writable && record->writePending) {
            record->writePending = 0;
            write(record);
        }
        if (record->readRequested || record->keepReading) {
            record->readRequested = 0;
            read(record);
        }
    }
    // Length queries and dials run after the records, still under the same lock.
    answerLengthQueries();
    processDials();
}

void Manager::write(DataRef *record)
{
    quint8 *const value = record->writeBuffer;
    qint32 i;
    float f;
    double d;
    switch (record->dataType) {
    // Each case copies exactly the bytes add sized for that type.
    case XplmTypeInt: std::memcpy(&i, value, 4); XPLMSetDatai(record->handle, i); break;
    case XplmTypeFloat: std::memcpy(&f, value, 4); XPLMSetDataf(record->handle, f); break;
    case XplmTypeDouble: std::memcpy(&d, value, 8); XPLMSetDatad(record->handle, d); break;
    case XplmTypeFloatArray:
        std::memcpy(&f, value, 4);
        // Array bindings write one element at the binding's index.
        XPLMSetDatavf(record->handle, &f, record->index, 1);
        break;
    case XplmTypeIntArray:
        std::memcpy(&i, value, 4);
        XPLMSetDatavi(record->handle, &i, record->index, 1);
        break;
    // Data writes size bytes starting at byte offset index.
    case XplmTypeData: XPLMSetDatab(record->handle, value, record->index, record->size); break;
    default: break;
    }
}

void Manager::read(DataRef *record)
{
    quint8 *const value = record->readBuffer;
    qint32 i;
    float f;
    double d;
    switch (record->dataType) {
    case XplmTypeInt: i = XPLMGetDatai(record->handle); std::memcpy(value, &i, 4); break;
    case XplmTypeFloat: f = XPLMGetDataf(record->handle); std::memcpy(value, &f, 4); break;
    case XplmTypeDouble: d = XPLMGetDatad(record->handle); std::memcpy(value, &d, 8); break;
    // An element X-Plane does not have leaves the last value.
    case XplmTypeFloatArray:
        if (XPLMGetDatavf(record->handle, &f, record->index, 1) == 1)
            std::memcpy(value, &f, 4);
        break;
    case XplmTypeIntArray:
        if (XPLMGetDatavi(record->handle, &i, record->index, 1) == 1)
            std::memcpy(value, &i, 4);
        break;
    // Data reads ask for size bytes from byte offset index straight into the buffer.
    case XplmTypeData: XPLMGetDatab(record->handle, value, record->index, record->size); break;
    default: break;
    }
}

void Manager::answerLengthQueries()
{
    if (m_queries.isEmpty())
        return;
    for (LengthQuery *query : std::as_const(m_queries)) {
        if (query->answered)
            continue;
        // Each query does its own lookup, apart from the registered records.
        const XPLMDataRef handle = XPLMFindDataRef(query->name.constData());
        if (handle && (XPLMGetDataRefTypes(handle) & query->dataType)) {
            // With a null buffer X-Plane returns the element count, in bytes for data; any type
            // other than the two array types is asked as data.
            query->length = query->dataType == XplmTypeFloatArray ? XPLMGetDatavf(handle, nullptr, 0, 0)
                            : query->dataType == XplmTypeIntArray ? XPLMGetDatavi(handle, nullptr, 0, 0)
                                                                  : XPLMGetDatab(handle, nullptr, 0, 0);
        }
        query->answered = true;
    }
    // One wake for all queries; each waiter checks its own answered flag.
    lengthAnswered.wakeAll();
}

void Manager::processDials()
{
    if (!m_dials.pending)
        return;
    DialHandles &h = dialHandles;
    // Within a pass, heading steps come before the sync command and course steps before the direct
    // command.
    stepAngle(h.heading, "sim/cockpit2/autopilot/heading_dial_deg_mag_pilot", m_dials.headingSteps);
    stepCommand(h.headingSync, "sim/autopilot/heading_sync", m_dials.headingSync);
    stepAngle(h.course, "sim/cockpit2/radios/actuators/hsi_obs_deg_mag_pilot", m_dials.courseSteps);
    stepCommand(h.courseDirect, "sim/radios/obs_HSI_direct", m_dials.courseDirect);
    stepAngle(h.copilotCourse, "sim/cockpit2/radios/actuators/hsi_obs_deg_mag_copilot", m_dials.copilotCourseSteps);
    stepCommand(h.copilotCourseDirect, "sim/radios/copilot_obs_HSI_direct", m_dials.copilotCourseDirect);
    stepAltitude(h.altitude, "sim/cockpit2/autopilot/altitude_dial_ft", m_dials.altitudeSteps);
    const DialAdjustments &d = m_dials;
    // Stays set while any step or flag survived because its dataref or command was not found yet,
    // so the next pass retries.
    m_dials.pending = d.headingSteps || d.headingSync || d.courseSteps || d.courseDirect || d.copilotCourseSteps
                      || d.copilotCourseDirect || d.altitudeSteps;
}

} // namespace XpDataRefs
