// The SimConnect client library of the simulator stand-in. Built once per
// simulator build under that build's library file name; each exported call
// becomes one request to the stand-in over loopback.

#include "emulators/simulator/SimWire.h"
#include "platform/SimEndpoint.h"
#include "plugin/simconnect/SimConnectTypes.h"

#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <mutex>
#include <set>
#include <vector>

using namespace SimConnect;

namespace {

struct Client {
    int fd = -1;
    std::mutex lock;
    void *mapped = nullptr;       // the last message handed out, valid until the next dispatch
    size_t mappedSize = 0;
    std::string inbox;            // bytes received, not yet a whole frame
    std::deque<std::string> messages;   // pushed by the stand-in, not yet dispatched
};

// The handles given out. A closed one is kept, never freed, so a caller still
// holding it gets E_FAIL, never a freed object. Both lists live as long as the
// process (never destroyed at exit), so kept handles stay reachable.
struct Handles {
    std::mutex lock;
    std::set<Client *> open;
    std::vector<Client *> closed;
};

Handles &handles()
{
    static auto *all = new Handles;
    return *all;
}

bool sendAll(int fd, const void *p, size_t n)
{
    const char *c = static_cast<const char *>(p);
    while (n) {
        const ssize_t w = ::send(fd, c, n, MSG_NOSIGNAL);
        if (w <= 0)
            return false;
        c += w;
        n -= size_t(w);
    }
    return true;
}

void breakLink(Client *c)
{
    if (c->fd >= 0)
        ::close(c->fd);
    c->fd = -1;
    c->inbox.clear();
}

void keepMessage(Client *c, std::string message)
{
    if (c->messages.size() >= SimWire::kMaxDispatchQueue)
        c->messages.pop_front();
    c->messages.push_back(std::move(message));
}

enum class Frame { None, Answer, Broken };

// Takes the whole frames in the inbox: pushed messages are kept, the first
// answer is returned in `answer`. A length no frame can have breaks the link.
Frame takeFrames(Client *c, std::string *answer)
{
    size_t pos = 0;
    Frame found = Frame::None;
    while (found == Frame::None && c->inbox.size() - pos >= 4) {
        std::uint32_t word = 0;
        memcpy(&word, c->inbox.data() + pos, 4);
        const std::uint32_t length = word & ~SimWire::kPushFrame;
        if (length > SimWire::kMaxFrame || (!(word & SimWire::kPushFrame) && length < 4)) {
            breakLink(c);
            return Frame::Broken;
        }
        if (c->inbox.size() - pos - 4 < length)
            break;
        std::string payload = c->inbox.substr(pos + 4, length);
        pos += 4 + length;
        if (word & SimWire::kPushFrame) {
            keepMessage(c, std::move(payload));
        } else {
            *answer = std::move(payload);
            found = Frame::Answer;
        }
    }
    c->inbox.erase(0, pos);
    return found;
}

// Reads what the stand-in has sent: waiting for an answer, or, without
// waiting, only what is already there. False once the link is broken.
Frame receive(Client *c, bool wait, std::string *answer)
{
    char chunk[16384];
    for (;;) {
        const Frame taken = takeFrames(c, answer);
        if (taken != Frame::None)
            return taken;
        const ssize_t r = ::recv(c->fd, chunk, sizeof chunk, wait ? 0 : MSG_DONTWAIT);
        if (r > 0) {
            c->inbox.append(chunk, size_t(r));
        } else if (r < 0 && errno == EINTR) {
            continue;
        } else if (r < 0 && !wait && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return Frame::None;
        } else {
            breakLink(c);
            return Frame::Broken;
        }
    }
}

// One request and its answer. A broken link makes this and every later call fail.
HRESULT rpc(Client *c, const SimWire::Writer &w, std::string *payload = nullptr)
{
    if (c->fd < 0)
        return E_FAIL;
    // Length word and request in one send: one call, one segment for the stand-in to wake for.
    const std::uint32_t length = std::uint32_t(w.bytes.size());
    std::string frame(4 + w.bytes.size(), '\0');
    memcpy(frame.data(), &length, 4);
    memcpy(frame.data() + 4, w.bytes.data(), w.bytes.size());
    std::string answer;
    if (!sendAll(c->fd, frame.data(), frame.size())) {
        breakLink(c);
        return E_FAIL;
    }
    if (receive(c, true, &answer) != Frame::Answer)
        return E_FAIL;
    HRESULT result = E_FAIL;
    memcpy(&result, answer.data(), 4);
    if (payload)
        *payload = answer.substr(4);
    return result;
}

SimWire::Writer makeRequest(SimWire::Func func)
{
    SimWire::Writer w;
    w.u16(func);
    return w;
}

// Calls with the client locked; E_FAIL for a handle this library did not give.
template <typename F>
HRESULT withClient(HANDLE handle, F f)
{
    Client *c = static_cast<Client *>(handle);
    {
        std::lock_guard<std::mutex> guard(handles().lock);
        if (!c || !handles().open.count(c))
            return E_FAIL;
    }
    std::lock_guard<std::mutex> guard(c->lock);
    return f(c);
}

void releaseMessage(Client *c)
{
    if (c->mapped)
        ::munmap(c->mapped, c->mappedSize);
    c->mapped = nullptr;
    c->mappedSize = 0;
}

// Puts the message at the very end of readable memory, so that a reader
// running past its size faults instead of reading stale bytes.
// The mapping of the message before is kept when it has the same size (the
// usual case), which spares a map and an unmap, each a flush of every thread's
// address cache, per message.
Recv *guardedCopy(Client *c, const std::string &bytes)
{
    const size_t page = size_t(::sysconf(_SC_PAGESIZE));
    const size_t body = (bytes.size() + page - 1) / page * page;
    if (c->mappedSize != body + page) {
        releaseMessage(c);
        void *base = ::mmap(nullptr, body + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (base == MAP_FAILED)
            return nullptr;
        ::mprotect(static_cast<char *>(base) + body, page, PROT_NONE);
        c->mapped = base;
        c->mappedSize = body + page;
    }
    char *start = static_cast<char *>(c->mapped) + body - bytes.size();
    memcpy(start, bytes.data(), bytes.size());
    return reinterpret_cast<Recv *>(start);
}

} // namespace

#define VE_EXPORT extern "C" __attribute__((visibility("default")))

VE_EXPORT HRESULT SimConnect_Open(HANDLE *handle, const char *name, HWND window, DWORD userMessage,
                                  HANDLE eventHandle, DWORD configIndex)
{
    if (!handle)
        return E_FAIL;
    auto *c = new Client;
    c->fd = SimEndpoint::connectStream(SimWire::kMagicSession, 3000);
    SimWire::Writer w = makeRequest(SimWire::FuncOpen);
    w.text(name);
    w.u32(window ? 1 : 0);
    w.u32(userMessage);
    w.u32(eventHandle ? 1 : 0);
    w.u32(configIndex);
    w.u32(1);   // messages pushed, kept here until dispatched
    const HRESULT r = rpc(c, w);
    if (r != S_OK) {
        if (c->fd >= 0)
            ::close(c->fd);
        delete c;
        return r;
    }
    std::lock_guard<std::mutex> guard(handles().lock);
    handles().open.insert(c);
    *handle = c;
    return S_OK;
}

VE_EXPORT HRESULT SimConnect_Close(HANDLE handle)
{
    Client *c = static_cast<Client *>(handle);
    {
        std::lock_guard<std::mutex> guard(handles().lock);
        if (!c || !handles().open.erase(c))
            return E_FAIL;
        handles().closed.push_back(c);
    }
    std::lock_guard<std::mutex> guard(c->lock);
    const HRESULT r = rpc(c, makeRequest(SimWire::FuncClose));
    breakLink(c);
    std::string().swap(c->inbox);
    std::deque<std::string>().swap(c->messages);
    releaseMessage(c);
    return r;
}

VE_EXPORT HRESULT SimConnect_GetNextDispatch(HANDLE handle, Recv **message, DWORD *size)
{
    return withClient(handle, [&](Client *c) {
        if (!message || !size)
            return E_FAIL;
        // Only a look at what the stand-in has pushed: no request, no wait.
        if (c->messages.empty() && c->fd >= 0) {
            std::string unexpected;
            if (receive(c, false, &unexpected) == Frame::Answer)
                breakLink(c);   // an answer nobody asked for
        }
        if (c->messages.empty())
            return E_FAIL;
        const std::string bytes = std::move(c->messages.front());
        c->messages.pop_front();
        if (bytes.empty())
            return E_FAIL;
        Recv *copy = guardedCopy(c, bytes);
        if (!copy)
            return E_FAIL;
        *message = copy;
        *size = DWORD(bytes.size());
        return S_OK;
    });
}

#define VE_CALL(func, ...)                                                     \
    return withClient(handle, [&](Client *c) {                                 \
        SimWire::Writer w = makeRequest(SimWire::func);                            \
        __VA_ARGS__;                                                           \
        return rpc(c, w);                                                      \
    })

VE_EXPORT HRESULT SimConnect_AddClientEventToNotificationGroup(HANDLE handle, DWORD group, DWORD event, BOOL maskable)
{
    VE_CALL(FuncAddClientEventToNotificationGroup, w.u32(group); w.u32(event); w.u32(DWORD(maskable)));
}

VE_EXPORT HRESULT SimConnect_AddToClientDataDefinition(HANDLE handle, DWORD define, DWORD offset, DWORD sizeOrType,
                                                       float epsilon, DWORD datum)
{
    VE_CALL(FuncAddToClientDataDefinition, w.u32(define); w.u32(offset); w.u32(sizeOrType); w.f32(epsilon); w.u32(datum));
}

VE_EXPORT HRESULT SimConnect_AddToDataDefinition(HANDLE handle, DWORD define, const char *name, const char *units,
                                                 DWORD type, float epsilon, DWORD datum)
{
    VE_CALL(FuncAddToDataDefinition, w.u32(define); w.text(name); w.text(units); w.u32(type); w.f32(epsilon); w.u32(datum));
}

VE_EXPORT HRESULT SimConnect_CreateClientData(HANDLE handle, DWORD id, DWORD size, DWORD flags)
{
    VE_CALL(FuncCreateClientData, w.u32(id); w.u32(size); w.u32(flags));
}

VE_EXPORT HRESULT SimConnect_FlightLoad(HANDLE handle, const char *path)
{
    VE_CALL(FuncFlightLoad, w.text(path));
}

VE_EXPORT HRESULT SimConnect_MapClientDataNameToID(HANDLE handle, const char *name, DWORD id)
{
    VE_CALL(FuncMapClientDataNameToID, w.text(name); w.u32(id));
}

VE_EXPORT HRESULT SimConnect_MapClientEventToSimEvent(HANDLE handle, DWORD event, const char *name)
{
    VE_CALL(FuncMapClientEventToSimEvent, w.u32(event); w.text(name));
}

#ifndef VE_SIMCONNECT_NO_MENU
VE_EXPORT HRESULT SimConnect_MenuAddItem(HANDLE handle, const char *text, DWORD menuEvent, DWORD data)
{
    VE_CALL(FuncMenuAddItem, w.text(text); w.u32(menuEvent); w.u32(data));
}
#endif

VE_EXPORT HRESULT SimConnect_RequestClientData(HANDLE handle, DWORD id, DWORD request, DWORD define, DWORD period,
                                               DWORD flags, DWORD origin, DWORD interval, DWORD limit)
{
    VE_CALL(FuncRequestClientData, w.u32(id); w.u32(request); w.u32(define); w.u32(period); w.u32(flags);
            w.u32(origin); w.u32(interval); w.u32(limit));
}

VE_EXPORT HRESULT SimConnect_RequestDataOnSimObjectType(HANDLE handle, DWORD request, DWORD define, DWORD radius,
                                                        DWORD type)
{
    VE_CALL(FuncRequestDataOnSimObjectType, w.u32(request); w.u32(define); w.u32(radius); w.u32(type));
}

VE_EXPORT HRESULT SimConnect_SetClientData(HANDLE handle, DWORD id, DWORD define, DWORD flags, DWORD reserved,
                                           DWORD size, void *data)
{
    VE_CALL(FuncSetClientData, w.u32(id); w.u32(define); w.u32(flags); w.u32(reserved); w.u32(size);
            w.blob(data, data && size <= SimWire::kMaxFrame / 2 ? size : 0));
}

VE_EXPORT HRESULT SimConnect_SetDataOnSimObject(HANDLE handle, DWORD define, DWORD object, DWORD flags,
                                                DWORD count, DWORD size, void *data)
{
    VE_CALL(FuncSetDataOnSimObject, w.u32(define); w.u32(object); w.u32(flags); w.u32(count); w.u32(size);
            w.blob(data, data && size <= SimWire::kMaxFrame / 2 ? size : 0));
}

VE_EXPORT HRESULT SimConnect_SetNotificationGroupPriority(HANDLE handle, DWORD group, DWORD priority)
{
    VE_CALL(FuncSetNotificationGroupPriority, w.u32(group); w.u32(priority));
}

VE_EXPORT HRESULT SimConnect_SubscribeToSystemEvent(HANDLE handle, DWORD event, const char *name)
{
    VE_CALL(FuncSubscribeToSystemEvent, w.u32(event); w.text(name));
}

VE_EXPORT HRESULT SimConnect_TransmitClientEvent(HANDLE handle, DWORD object, DWORD event, DWORD data, DWORD group,
                                                 DWORD flags)
{
    VE_CALL(FuncTransmitClientEvent, w.u32(object); w.u32(event); w.u32(data); w.u32(group); w.u32(flags));
}

// Exported so that a binding resolving them finds them; the stand-in offers no service behind them.
#define VE_UNSERVED(name) VE_EXPORT HRESULT SimConnect_##name() { return E_FAIL; }
VE_UNSERVED(AICreateEnrouteATCAircraft)
VE_UNSERVED(AICreateNonATCAircraft)
VE_UNSERVED(AICreateParkedATCAircraft)
VE_UNSERVED(AICreateSimulatedObject)
VE_UNSERVED(AIReleaseControl)
VE_UNSERVED(AIRemoveObject)
VE_UNSERVED(AISetAircraftFlightPlan)
VE_UNSERVED(CallDispatch)
VE_UNSERVED(CameraSetRelative6DOF)
VE_UNSERVED(ClearClientDataDefinition)
VE_UNSERVED(ClearDataDefinition)
VE_UNSERVED(ClearInputGroup)
VE_UNSERVED(ClearNotificationGroup)
VE_UNSERVED(CompleteCustomMissionAction)
VE_UNSERVED(ExecuteMissionAction)
VE_UNSERVED(FlightPlanLoad)
VE_UNSERVED(FlightSave)
VE_UNSERVED(GetLastSentPacketID)
VE_UNSERVED(InsertString)
VE_UNSERVED(MapInputEventToClientEvent)
VE_UNSERVED(MenuAddSubItem)
VE_UNSERVED(MenuDeleteItem)
VE_UNSERVED(MenuDeleteSubItem)
VE_UNSERVED(RemoveClientEvent)
VE_UNSERVED(RemoveInputEvent)
VE_UNSERVED(RequestDataOnSimObject)
VE_UNSERVED(RequestFacilitiesList)
VE_UNSERVED(RequestNotificationGroup)
VE_UNSERVED(RequestReservedKey)
VE_UNSERVED(RequestResponseTimes)
VE_UNSERVED(RequestSystemState)
VE_UNSERVED(RetrieveString)
VE_UNSERVED(SetInputGroupPriority)
VE_UNSERVED(SetInputGroupState)
VE_UNSERVED(SetSystemEventState)
VE_UNSERVED(SetSystemState)
VE_UNSERVED(SubscribeToFacilities)
VE_UNSERVED(Text)
VE_UNSERVED(UnsubscribeFromSystemEvent)
VE_UNSERVED(UnsubscribeToFacilities)
VE_UNSERVED(WeatherCreateStation)
VE_UNSERVED(WeatherCreateThermal)
VE_UNSERVED(WeatherRemoveStation)
VE_UNSERVED(WeatherRemoveThermal)
VE_UNSERVED(WeatherRequestCloudState)
VE_UNSERVED(WeatherRequestInterpolatedObservation)
VE_UNSERVED(WeatherRequestObservationAtNearestStation)
VE_UNSERVED(WeatherRequestObservationAtStation)
VE_UNSERVED(WeatherSetDynamicUpdateRate)
VE_UNSERVED(WeatherSetModeCustom)
VE_UNSERVED(WeatherSetModeGlobal)
VE_UNSERVED(WeatherSetModeServer)
VE_UNSERVED(WeatherSetModeTheme)
VE_UNSERVED(WeatherSetObservation)
