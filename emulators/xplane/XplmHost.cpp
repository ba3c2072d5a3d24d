// X-Plane's plug-in functions over an in-memory world, for the plug-in to run
// without X-Plane. Every function records its call and counts calls made off
// the host's thread; handles are checked, so a stale or foreign pointer reads
// as an unknown dataref or command.
#include "emulators/xplane/XplmHost.h"

#include "plugin/xplane/XplmApi.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <type_traits>

#include <pthread.h>
#include <unistd.h>

namespace {

// One dataref of the in-memory world. It is owned by a unique_ptr in dataRefs, and its address is
// also the XPLMDataRef handle given to the plug-in, so the object must stay at that address for as
// long as the plug-in may use it.
struct DataRefEntry
{
    std::string name;
    // A bit set of XPLM type flags. Each typed getter and setter checks its own flag here and
    // counts a misuse when the flag is absent.
    int types = 0;
    bool writable = true;
    // One double serves all three scalar types; int and float reads convert from it, so an int
    // written through XPLMSetDatai is stored exactly.
    double scalar = 0;
    // Holds the elements of both int and float arrays as doubles, while bytes backs the data type.
    // Both are sized once in addDataRef and never grow, so writes past the end are dropped.
    std::vector<double> array;
    std::vector<unsigned char> bytes;
    // Read by dataRefInfo. Reads count only successful gets (a null buffer or out-of-range offset
    // does not count), writes count only accepted writes, refused counts writes to a read-only
    // dataref, and misuse counts type mismatches.
    long reads = 0, writes = 0, refused = 0, misuse = 0;
};

// A command. As with DataRefEntry, its address is the XPLMCommandRef handle.
struct CommandEntry
{
    std::string name;
    // held is true from XPLMCommandBegin until XPLMCommandEnd; a second Begin without an End just
    // sets it again.
    long begins = 0, ends = 0, onces = 0;
    bool held = false;
};

// What X-Plane itself does when a command runs: a dataref takes a value.
struct CommandHook
{
    // Looked up by name only when the hook runs, so the dataref may be added after the hook, and a
    // missing one is skipped.
    std::string dataRef;
    double value;
};

// A registered flight-loop callback. Unregistering matches on function and refcon together.
struct Callback
{
    XPLMFlightLoop_f function;
    float interval;
    void *refcon;
};

// Once the log holds more than this many lines, the oldest is dropped, so the first sequence
// number shown can be above 1.
constexpr size_t CallLogSize = 8192;

// Guards everything below; never held while a callback runs.
std::mutex worldMutex;
std::map<std::string, std::unique_ptr<DataRefEntry>> dataRefs;
std::map<std::string, std::unique_ptr<CommandEntry>> commands;
// Counts lookups by name, even for names never added. This is why dataRefInfo and commandInfo can
// answer for a name that was only looked up.
std::map<std::string, long> dataRefFinds, commandFinds;
// A multimap, so several hooks on one command all run, in the order they were added.
std::multimap<std::string, CommandHook> hooks;
long placements = 0;
std::set<const void *> handles;  // every dataref and command ever made; none is ever freed
// May hold the same function and refcon more than once; unregistering removes every such copy.
std::vector<Callback> registered;
// A copy of the latest registration that survives unregistering; callbacks() and callLastCallback
// read it.
Callback lastRegistered{nullptr, 0, nullptr};
// What the most recent callback call returned; the host's serve loop uses it as the delay before
// its next automatic pass.
float lastReturned = 0;
long passCount = 0;
std::deque<std::string> log;
long sequence = 0;

// Atomic so that the first recorded call on any thread can claim the host thread with exchange.
std::atomic<bool> hostThreadSet{false};
pthread_t hostThread;
// Atomic because offThreadCalls reads it without worldMutex.
std::atomic<long> offThread{0};

// Records one call, with the calling thread when it is not X-Plane's; with worldMutex held.
void record(const char *function, const std::string &what)
{
    // Stays empty for calls on the host thread, so their log lines end with the arguments.
    std::string thread;
    // When setHostThread was never called, the first recorded call makes its own thread the host
    // thread.
    if (!hostThreadSet.exchange(true)) {
        hostThread = pthread_self();
    } else if (!pthread_equal(hostThread, pthread_self())) {
        ++offThread;
        thread = " (off X-Plane's thread: thread " + std::to_string(::gettid()) + ")";
        std::fprintf(stderr, "xplmhost: %s called off X-Plane's thread\n", function);
    }
    // Example: the 42nd call, XPLMGetDataf on "sim/x", logs "42 XPLMGetDataf sim/x".
    log.push_back(std::to_string(++sequence) + ' ' + function + (what.empty() ? "" : " " + what) + thread);
    if (log.size() > CallLogSize)
        log.pop_front();
}

// Casts only a pointer found in handles; null or any unknown pointer yields nullptr, so it reads
// as no dataref.
DataRefEntry *dataRefOf(XPLMDataRef handle)
{
    return handle && handles.count(handle) ? static_cast<DataRefEntry *>(handle) : nullptr;
}

CommandEntry *commandOf(XPLMCommandRef handle)
{
    return handle && handles.count(handle) ? static_cast<CommandEntry *>(handle) : nullptr;
}

// "null" stands in the log for an unknown handle.
std::string nameOf(const DataRefEntry *entry)
{
    return entry ? entry->name : std::string("null");
}

// The overload is chosen by the argument's static type, so callers cast to float to log a value at
// float precision.
std::string number(double value)
{
    return XplmHost::valueText(value);
}

std::string number(float value)
{
    return XplmHost::valueText(value, true);
}

// The dataref behind a handle when it has `type`; counts a misuse otherwise.
DataRefEntry *typed(XPLMDataRef handle, int type)
{
    DataRefEntry *entry = dataRefOf(handle);
    if (entry && !(entry->types & type)) {
        ++entry->misuse;
        return nullptr;
    }
    return entry;
}

// Expects a non-null entry. It counts the write as accepted before the caller stores the data.
bool acceptsWrite(DataRefEntry *entry)
{
    if (!entry->writable) {
        ++entry->refused;
        return false;
    }
    ++entry->writes;
    return true;
}

template <typename T>
int getArray(XPLMDataRef handle, int type, T *values, int offset, int max, const char *function)
{
    std::lock_guard<std::mutex> lock(worldMutex);
    DataRefEntry *entry = typed(handle, type);
    // The name comes from dataRefOf rather than entry, so a type mismatch still logs the real
    // dataref name.
    record(function, nameOf(dataRefOf(handle)) + ' ' + std::to_string(offset) + ' ' + std::to_string(max));
    if (!entry)
        return 0;
    const int length = int(entry->array.size());
    if (!values)
        return length;
    if (offset < 0 || offset >= length || max <= 0)
        return 0;
    const int count = std::min(max, length - offset);
    for (int i = 0; i < count; ++i)
        values[i] = T(entry->array[size_t(offset + i)]);
    ++entry->reads;
    return count;
}

template <typename T>
void setArray(XPLMDataRef handle, int type, const T *values, int offset, int count, const char *function)
{
    std::lock_guard<std::mutex> lock(worldMutex);
    DataRefEntry *entry = typed(handle, type);
    std::string what = nameOf(dataRefOf(handle)) + ' ' + std::to_string(offset) + ' ' + std::to_string(count);
    if (values && count > 0)
        what += ' ' + (std::is_same_v<T, float> ? number(float(values[0])) : number(double(values[0])));
    record(function, what);
    // acceptsWrite comes last, so a write is counted as refused or accepted only for a known,
    // correctly typed dataref with a non-null buffer.
    if (!entry || !values || !acceptsWrite(entry))
        return;
    for (int i = 0; i < count; ++i)
        if (offset + i >= 0 && size_t(offset + i) < entry->array.size())
            entry->array[size_t(offset + i)] = double(values[i]);
}

// Returns 0 for an unknown or wrongly typed handle, without counting a read.
double getScalar(XPLMDataRef handle, int type, const char *function)
{
    std::lock_guard<std::mutex> lock(worldMutex);
    DataRefEntry *entry = typed(handle, type);
    record(function, nameOf(dataRefOf(handle)));
    if (!entry)
        return 0;
    ++entry->reads;
    return entry->scalar;
}

void setScalarValue(XPLMDataRef handle, int type, double value, const char *function)
{
    std::lock_guard<std::mutex> lock(worldMutex);
    DataRefEntry *entry = typed(handle, type);
    // Int and double values are logged at double precision, which prints whole numbers without a
    // fraction.
    record(function, nameOf(dataRefOf(handle)) + ' ' + (type == XplmTypeFloat ? number(float(value)) : number(value)));
    // A refused write leaves the stored scalar unchanged.
    if (entry && acceptsWrite(entry))
        entry->scalar = value;
}

struct TypeName
{
    const char *name;
    int type;
};
// Used by parseTypes and typesText; the order of this table is the order typesText prints.
constexpr TypeName TypeNames[] = {
    {"int", XplmTypeInt},
    {"float", XplmTypeFloat},
    {"double", XplmTypeDouble},
    {"float_array", XplmTypeFloatArray},
    {"int_array", XplmTypeIntArray},
    {"data", XplmTypeData},
};

DataRefEntry *entryNamed(const std::string &name)
{
    auto it = dataRefs.find(name);
    return it == dataRefs.end() ? nullptr : it->second.get();
}

// With worldMutex held.
void runHooks(const std::string &command)
{
    // Hook values go straight into scalar, bypassing the writable flag and the counters, as when
    // X-Plane changes a value itself.
    const auto [first, last] = hooks.equal_range(command);
    for (auto it = first; it != last; ++it)
        if (DataRefEntry *entry = entryNamed(it->second.dataRef))
            entry->scalar = it->second.value;
}

// The mapping between the local coordinates and the world, one way and back:
// latitude z / 1000, longitude x / 1000, altitude y.
constexpr double MetresPerDegree = 1000.0;

} // namespace

// ---- X-Plane's functions -------------------------------------------------------------------------

extern "C" {

// A null name is treated as an empty key. The find is counted before the lookup, so a name
// searched for before it is added keeps its count. The entry's own address is returned as the
// handle.
XPLMDataRef XPLMFindDataRef(const char *name)
{
    std::lock_guard<std::mutex> lock(worldMutex);
    const std::string key = name ? name : "";
    record("XPLMFindDataRef", key);
    ++dataRefFinds[key];
    return entryNamed(key);
}

// Returns 0 for an unknown handle.
XPLMDataTypeID XPLMGetDataRefTypes(XPLMDataRef handle)
{
    std::lock_guard<std::mutex> lock(worldMutex);
    DataRefEntry *entry = dataRefOf(handle);
    record("XPLMGetDataRefTypes", nameOf(entry));
    return entry ? entry->types : 0;
}

int XPLMCanWriteDataRef(XPLMDataRef handle)
{
    std::lock_guard<std::mutex> lock(worldMutex);
    DataRefEntry *entry = dataRefOf(handle);
    record("XPLMCanWriteDataRef", nameOf(entry));
    return entry && entry->writable ? 1 : 0;
}

// The int conversion truncates; a stored 2.9 reads as 2.
int XPLMGetDatai(XPLMDataRef handle)
{
    return int(getScalar(handle, XplmTypeInt, "XPLMGetDatai"));
}

void XPLMSetDatai(XPLMDataRef handle, int value)
{
    setScalarValue(handle, XplmTypeInt, value, "XPLMSetDatai");
}

float XPLMGetDataf(XPLMDataRef handle)
{
    return float(getScalar(handle, XplmTypeFloat, "XPLMGetDataf"));
}

void XPLMSetDataf(XPLMDataRef handle, float value)
{
    setScalarValue(handle, XplmTypeFloat, value, "XPLMSetDataf");
}

double XPLMGetDatad(XPLMDataRef handle)
{
    return getScalar(handle, XplmTypeDouble, "XPLMGetDatad");
}

void XPLMSetDatad(XPLMDataRef handle, double value)
{
    setScalarValue(handle, XplmTypeDouble, value, "XPLMSetDatad");
}

int XPLMGetDatavi(XPLMDataRef handle, int *values, int offset, int max)
{
    return getArray(handle, XplmTypeIntArray, values, offset, max, "XPLMGetDatavi");
}

void XPLMSetDatavi(XPLMDataRef handle, int *values, int offset, int count)
{
    setArray(handle, XplmTypeIntArray, values, offset, count, "XPLMSetDatavi");
}

int XPLMGetDatavf(XPLMDataRef handle, float *values, int offset, int max)
{
    return getArray(handle, XplmTypeFloatArray, values, offset, max, "XPLMGetDatavf");
}

void XPLMSetDatavf(XPLMDataRef handle, float *values, int offset, int count)
{
    setArray(handle, XplmTypeFloatArray, values, offset, count, "XPLMSetDatavf");
}

// Works like getArray over bytes: a null buffer returns the length, and no read is counted for it.
int XPLMGetDatab(XPLMDataRef handle, void *values, int offset, int maxBytes)
{
    std::lock_guard<std::mutex> lock(worldMutex);
    DataRefEntry *entry = typed(handle, XplmTypeData);
    record("XPLMGetDatab", nameOf(dataRefOf(handle)) + ' ' + std::to_string(offset) + ' ' + std::to_string(maxBytes));
    if (!entry)
        return 0;
    const int length = int(entry->bytes.size());
    if (!values)
        return length;
    if (offset < 0 || offset >= length || maxBytes <= 0)
        return 0;
    const int count = std::min(maxBytes, length - offset);
    // By the checks above, count is at least 1 and lies within bytes.
    std::memcpy(values, entry->bytes.data() + offset, size_t(count));
    ++entry->reads;
    return count;
}

// Unlike setArray, a negative offset or a count of zero or less returns before acceptsWrite, so
// such a call counts neither as a write nor as refused.
void XPLMSetDatab(XPLMDataRef handle, void *values, int offset, int count)
{
    std::lock_guard<std::mutex> lock(worldMutex);
    DataRefEntry *entry = typed(handle, XplmTypeData);
    record("XPLMSetDatab", nameOf(dataRefOf(handle)) + ' ' + std::to_string(offset) + ' ' + std::to_string(count));
    if (!entry || !values || offset < 0 || count <= 0 || !acceptsWrite(entry))
        return;
    // The copy is clamped to the buffer: with 10 bytes, offset 8 and count 5, end is 10 and 2
    // bytes are copied.
    const size_t end = std::min(entry->bytes.size(), size_t(offset) + size_t(count));
    if (size_t(offset) < end)
        std::memcpy(entry->bytes.data() + offset, values, end - size_t(offset));
}

XPLMCommandRef XPLMFindCommand(const char *name)
{
    std::lock_guard<std::mutex> lock(worldMutex);
    const std::string key = name ? name : "";
    record("XPLMFindCommand", key);
    ++commandFinds[key];
    auto it = commands.find(key);
    return it == commands.end() ? nullptr : it->second.get();
}

// Hooks run on Begin; End only clears held, so a hook fires once per press and not on release.
void XPLMCommandBegin(XPLMCommandRef handle)
{
    std::lock_guard<std::mutex> lock(worldMutex);
    CommandEntry *entry = commandOf(handle);
    record("XPLMCommandBegin", entry ? entry->name : "null");
    if (entry) {
        ++entry->begins;
        entry->held = true;
        runHooks(entry->name);
    }
}

void XPLMCommandEnd(XPLMCommandRef handle)
{
    std::lock_guard<std::mutex> lock(worldMutex);
    CommandEntry *entry = commandOf(handle);
    record("XPLMCommandEnd", entry ? entry->name : "null");
    if (entry) {
        ++entry->ends;
        entry->held = false;
    }
}

// Counted apart from begins; it runs the hooks but leaves held unchanged.
void XPLMCommandOnce(XPLMCommandRef handle)
{
    std::lock_guard<std::mutex> lock(worldMutex);
    CommandEntry *entry = commandOf(handle);
    record("XPLMCommandOnce", entry ? entry->name : "null");
    if (entry) {
        ++entry->onces;
        runHooks(entry->name);
    }
}

// Null outputs are skipped. Example: x 2000, y 300, z 51000 gives latitude 51, longitude 2,
// altitude 300.
void XPLMLocalToWorld(double x, double y, double z, double *latitude, double *longitude, double *altitude)
{
    std::lock_guard<std::mutex> lock(worldMutex);
    record("XPLMLocalToWorld", number(x) + ' ' + number(y) + ' ' + number(z));
    if (latitude)
        *latitude = z / MetresPerDegree;
    if (longitude)
        *longitude = x / MetresPerDegree;
    if (altitude)
        *altitude = y;
}

// The aircraft moves: its local coordinates, heading and true airspeed follow
// when X-Plane has those datarefs.
void XPLMPlaceUserAtLocation(double latitude, double longitude, float altitudeMetres, float headingTrue,
                             float speedMetresPerSecond)
{
    std::lock_guard<std::mutex> lock(worldMutex);
    record("XPLMPlaceUserAtLocation", number(latitude) + ' ' + number(longitude) + ' ' + number(altitudeMetres) + ' '
                                          + number(headingTrue) + ' ' + number(speedMetresPerSecond));
    // Counted even when none of the position datarefs exist.
    ++placements;
    // The inverse of XPLMLocalToWorld: latitude 51 and longitude 2 become local_z 51000 and
    // local_x 2000.
    const std::pair<const char *, double> moved[] = {
        {"sim/flightmodel/position/local_x", longitude * MetresPerDegree},
        {"sim/flightmodel/position/local_y", double(altitudeMetres)},
        {"sim/flightmodel/position/local_z", latitude * MetresPerDegree},
        {"sim/flightmodel/position/psi", double(headingTrue)},
        {"sim/flightmodel/position/true_airspeed", double(speedMetresPerSecond)},
    };
    // Direct writes to scalar, with no counters and no writable check.
    for (const auto &[name, value] : moved)
        if (DataRefEntry *entry = entryNamed(name))
            entry->scalar = value;
}

// A null callback is logged but not registered, and lastRegistered keeps its previous value.
void XPLMRegisterFlightLoopCallback(XPLMFlightLoop_f callback, float interval, void *refcon)
{
    std::lock_guard<std::mutex> lock(worldMutex);
    record("XPLMRegisterFlightLoopCallback", number(interval) + (refcon ? " refcon" : " null"));
    if (!callback)
        return;
    registered.push_back({callback, interval, refcon});
    // A copy, so it outlives a later unregister.
    lastRegistered = registered.back();
}

// Removes every entry with the same function and refcon; lastRegistered is left as it was.
void XPLMUnregisterFlightLoopCallback(XPLMFlightLoop_f callback, void *refcon)
{
    std::lock_guard<std::mutex> lock(worldMutex);
    record("XPLMUnregisterFlightLoopCallback", refcon ? "refcon" : "null");
    registered.erase(std::remove_if(registered.begin(), registered.end(),
                                    [&](const Callback &c) { return c.function == callback && c.refcon == refcon; }),
                     registered.end());
}

} // extern "C"

// ---- the world, for the host program and tests -------------------------------------------------

namespace XplmHost {

// Takes the host thread over from any thread that an earlier recorded call claimed.
void setHostThread()
{
    std::lock_guard<std::mutex> lock(worldMutex);
    hostThread = pthread_self();
    hostThreadSet = true;
}

long offThreadCalls()
{
    return offThread.load();
}

// Splits on '|'. Each part must be a known name or a decimal from 1 to 63, taken as raw bits.
// "int|float_array" ORs both flags; "int|x" or "0" returns 0, and so does empty text, which has no
// part.
int parseTypes(const std::string &text)
{
    int types = 0;
    std::istringstream parts(text);
    std::string part;
    while (std::getline(parts, part, '|')) {
        int type = 0;
        for (const TypeName &entry : TypeNames)
            if (part == entry.name)
                type = entry.type;
        if (!type) {
            char *end = nullptr;
            const long value = std::strtol(part.c_str(), &end, 10);
            if (part.empty() || *end || value <= 0 || value > 63)
                return 0;
            type = int(value);
        }
        types |= type;
    }
    return types;
}

// Bits with no name in TypeNames are left out of the text.
std::string typesText(int types)
{
    std::string text;
    for (const TypeName &entry : TypeNames)
        if (types & entry.type)
            text += (text.empty() ? "" : "|") + std::string(entry.name);
    return text;
}

// Checks its arguments before locking. An existing name returns true and changes nothing, even
// when the types or length differ. Arrays and data get zero-filled storage of the given length;
// scalars ignore length.
bool addDataRef(const std::string &name, int types, bool writable, int length)
{
    if (name.empty() || types <= 0 || length < 0)
        return false;
    std::lock_guard<std::mutex> lock(worldMutex);
    if (entryNamed(name))
        return true;
    auto entry = std::make_unique<DataRefEntry>();
    entry->name = name;
    entry->types = types;
    entry->writable = writable;
    if (types & (XplmTypeFloatArray | XplmTypeIntArray))
        entry->array.assign(size_t(length), 0.0);
    if (types & XplmTypeData)
        entry->bytes.assign(size_t(length), 0);
    // The address is registered as a handle before ownership moves into the map; the object stays
    // on the heap at the same address.
    handles.insert(entry.get());
    dataRefs.emplace(name, std::move(entry));
    return true;
}

// Works on any dataref regardless of its types or writable flag, and touches no counters.
bool setScalar(const std::string &name, double value)
{
    std::lock_guard<std::mutex> lock(worldMutex);
    DataRefEntry *entry = entryNamed(name);
    if (!entry)
        return false;
    entry->scalar = value;
    return true;
}

// The index must lie inside the array; no counters change.
bool setElement(const std::string &name, int index, double value)
{
    std::lock_guard<std::mutex> lock(worldMutex);
    DataRefEntry *entry = entryNamed(name);
    if (!entry || index < 0 || size_t(index) >= entry->array.size())
        return false;
    entry->array[size_t(index)] = value;
    return true;
}

// Copies from the start. Shorter input leaves the trailing bytes as they were; input longer than
// the buffer is refused.
bool setBytes(const std::string &name, const std::vector<unsigned char> &value)
{
    std::lock_guard<std::mutex> lock(worldMutex);
    DataRefEntry *entry = entryNamed(name);
    if (!entry || value.size() > entry->bytes.size())
        return false;
    std::copy(value.begin(), value.end(), entry->bytes.begin());
    return true;
}

// Returns whether the dataref exists; value may be null for a pure existence test.
bool scalar(const std::string &name, double *value)
{
    std::lock_guard<std::mutex> lock(worldMutex);
    DataRefEntry *entry = entryNamed(name);
    if (entry && value)
        *value = entry->scalar;
    return entry;
}

bool element(const std::string &name, int index, double *value)
{
    std::lock_guard<std::mutex> lock(worldMutex);
    DataRefEntry *entry = entryNamed(name);
    if (!entry || index < 0 || size_t(index) >= entry->array.size())
        return false;
    if (value)
        *value = entry->array[size_t(index)];
    return true;
}

bool bytes(const std::string &name, std::vector<unsigned char> *value)
{
    std::lock_guard<std::mutex> lock(worldMutex);
    DataRefEntry *entry = entryNamed(name);
    if (entry && value)
        *value = entry->bytes;
    return entry;
}

// Also succeeds for a name that was only looked up. Then only finds is set and types stays 0,
// which dataRefCommand uses to tell a real dataref from one that was only searched for.
bool dataRefInfo(const std::string &name, DataRefInfo *info)
{
    std::lock_guard<std::mutex> lock(worldMutex);
    DataRefEntry *entry = entryNamed(name);
    auto finds = dataRefFinds.find(name);
    if (!entry && finds == dataRefFinds.end())
        return false;
    DataRefInfo result;
    result.finds = finds == dataRefFinds.end() ? 0 : finds->second;
    if (entry) {
        result.types = entry->types;
        result.writable = entry->writable;
        // The larger of the two sizes, so one value covers array and data storage alike.
        result.length = int(std::max(entry->array.size(), entry->bytes.size()));
        result.reads = entry->reads;
        result.writes = entry->writes;
        result.refused = entry->refused;
        result.misuse = entry->misuse;
    }
    if (info)
        *info = result;
    return true;
}

// A name that already exists is a no-op that returns true.
bool addCommand(const std::string &name)
{
    if (name.empty())
        return false;
    std::lock_guard<std::mutex> lock(worldMutex);
    if (commands.count(name))
        return true;
    auto entry = std::make_unique<CommandEntry>();
    entry->name = name;
    handles.insert(entry.get());
    commands.emplace(name, std::move(entry));
    return true;
}

// Neither the command nor the dataref has to exist yet; adding the same hook again makes it run
// twice.
bool addCommandHook(const std::string &command, const std::string &dataRef, double value)
{
    if (command.empty() || dataRef.empty())
        return false;
    std::lock_guard<std::mutex> lock(worldMutex);
    hooks.emplace(command, CommandHook{dataRef, value});
    return true;
}

long placementCount()
{
    std::lock_guard<std::mutex> lock(worldMutex);
    return placements;
}

bool commandInfo(const std::string &name, CommandInfo *info)
{
    std::lock_guard<std::mutex> lock(worldMutex);
    auto it = commands.find(name);
    auto finds = commandFinds.find(name);
    if (it == commands.end() && finds == commandFinds.end())
        return false;
    CommandInfo result;
    result.finds = finds == commandFinds.end() ? 0 : finds->second;
    if (it != commands.end()) {
        result.begins = it->second->begins;
        result.ends = it->second->ends;
        result.onces = it->second->onces;
        result.held = it->second->held;
    }
    if (info)
        *info = result;
    return true;
}

// Copies registered under the lock and calls each callback without it, so a callback can call XPLM
// functions or change registrations without deadlock; changes apply from the next pass. Elapsed
// times are a fixed 0.016 s, and the counter passed is the total passCount.
int runFlightLoop(int passCountWanted)
{
    int called = 0;
    for (int pass = 0; pass < passCountWanted; ++pass) {
        std::vector<Callback> now;
        {
            std::lock_guard<std::mutex> lock(worldMutex);
            now = registered;
            ++passCount;
        }
        for (const Callback &callback : now) {
            const float returned = callback.function(0.016f, 0.016f, int(passCount), callback.refcon);
            std::lock_guard<std::mutex> lock(worldMutex);
            // Only the latest return value is kept; with several callbacks, it is the one
            // registered last in the list.
            lastReturned = returned;
            ++called;
        }
    }
    return called;
}

long passes()
{
    std::lock_guard<std::mutex> lock(worldMutex);
    return passCount;
}

// interval and refconNull come from the last registration, even if it was unregistered since.
CallbackInfo callbacks()
{
    std::lock_guard<std::mutex> lock(worldMutex);
    CallbackInfo info;
    info.registered = int(registered.size());
    info.interval = lastRegistered.interval;
    info.refconNull = lastRegistered.refcon == nullptr;
    info.lastReturned = lastReturned;
    return info;
}

// Copies the callback under the lock and calls it without the lock, passing counter 0; passCount
// and lastReturned are not changed.
bool callLastCallback(float *returned)
{
    Callback callback;
    {
        std::lock_guard<std::mutex> lock(worldMutex);
        callback = lastRegistered;
    }
    if (!callback.function)
        return false;
    const float value = callback.function(0.016f, 0.016f, 0, callback.refcon);
    if (returned)
        *returned = value;
    return true;
}

std::vector<std::string> callLog()
{
    std::lock_guard<std::mutex> lock(worldMutex);
    return std::vector<std::string>(log.begin(), log.end());
}

// The default stream format gives up to 7 or 15 significant digits and drops trailing zeros, so
// 2.0 prints "2".
std::string valueText(double value, bool asFloat)
{
    std::ostringstream text;
    text.precision(asFloat ? 7 : 15);
    text << value;
    return text.str();
}

// sequence is not reset, so numbering continues after a clear.
void clearCallLog()
{
    std::lock_guard<std::mutex> lock(worldMutex);
    log.clear();
}

} // namespace XplmHost
