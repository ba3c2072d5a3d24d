/*
 * Loads the SimConnect client library by path, resolves each export by name into a slot table, and
 * forwards typed calls through those slots. load() must come first: it clears the slots and fills
 * them only when the file exists and loads. Open() then stores the session handle that every other
 * wrapper passes as its first argument, and Close() drops it. The other wrappers go through
 * call(), which returns E_FAIL without calling when the slot or handle is missing, and logs when
 * the library itself returns E_FAIL.
 */
#include "plugin/simconnect/FsSimConnectLib.h"

#include "common/Logger.h"
#include "common/SafeText.h"

#include <QDir>
#include <QFileInfo>

using namespace SimConnect;

namespace {

// The names follow the Slot enumeration position for position: functionNames[slot] is the export
// resolved into that slot. Adding a Slot means adding its name at the same position here.
const char *const functionNames[FsSimConnectLib::SlotCount] = {
    "SimConnect_Open", "SimConnect_Close", "SimConnect_AICreateEnrouteATCAircraft",
    "SimConnect_AICreateNonATCAircraft", "SimConnect_AICreateParkedATCAircraft",
    "SimConnect_AICreateSimulatedObject", "SimConnect_AIReleaseControl", "SimConnect_AIRemoveObject",
    "SimConnect_AISetAircraftFlightPlan", "SimConnect_AddClientEventToNotificationGroup",
    "SimConnect_AddToClientDataDefinition", "SimConnect_AddToDataDefinition", "SimConnect_CallDispatch",
    "SimConnect_CameraSetRelative6DOF", "SimConnect_ClearClientDataDefinition", "SimConnect_ClearDataDefinition",
    "SimConnect_ClearInputGroup", "SimConnect_ClearNotificationGroup", "SimConnect_CompleteCustomMissionAction",
    "SimConnect_CreateClientData", "SimConnect_ExecuteMissionAction", "SimConnect_FlightLoad",
    "SimConnect_FlightPlanLoad", "SimConnect_FlightSave", "SimConnect_GetLastSentPacketID",
    "SimConnect_GetNextDispatch", "SimConnect_InsertString", "SimConnect_MapClientDataNameToID",
    "SimConnect_MapClientEventToSimEvent", "SimConnect_MapInputEventToClientEvent", "SimConnect_MenuAddItem",
    "SimConnect_MenuAddSubItem", "SimConnect_MenuDeleteItem", "SimConnect_MenuDeleteSubItem",
    "SimConnect_RemoveClientEvent", "SimConnect_RemoveInputEvent", "SimConnect_RequestClientData",
    "SimConnect_RequestDataOnSimObject", "SimConnect_RequestDataOnSimObjectType",
    "SimConnect_RequestFacilitiesList", "SimConnect_RequestNotificationGroup", "SimConnect_RequestReservedKey",
    "SimConnect_RequestResponseTimes", "SimConnect_RequestSystemState", "SimConnect_RetrieveString",
    "SimConnect_SetClientData", "SimConnect_SetDataOnSimObject", "SimConnect_SetInputGroupPriority",
    "SimConnect_SetInputGroupState", "SimConnect_SetNotificationGroupPriority", "SimConnect_SetSystemEventState",
    "SimConnect_SetSystemState", "SimConnect_SubscribeToFacilities", "SimConnect_SubscribeToSystemEvent",
    "SimConnect_Text", "SimConnect_TransmitClientEvent", "SimConnect_UnsubscribeFromSystemEvent",
    "SimConnect_UnsubscribeToFacilities", "SimConnect_WeatherCreateStation", "SimConnect_WeatherCreateThermal",
    "SimConnect_WeatherRemoveStation", "SimConnect_WeatherRemoveThermal", "SimConnect_WeatherRequestCloudState",
    "SimConnect_WeatherRequestInterpolatedObservation", "SimConnect_WeatherRequestObservationAtNearestStation",
    "SimConnect_WeatherRequestObservationAtStation", "SimConnect_WeatherSetDynamicUpdateRate",
    "SimConnect_WeatherSetModeCustom", "SimConnect_WeatherSetModeGlobal", "SimConnect_WeatherSetModeServer",
    "SimConnect_WeatherSetModeTheme", "SimConnect_WeatherSetObservation",
};

} // namespace

// Takes the shared logger. The object starts with no file, all slots null and no handle, so every
// wrapper refuses until load and Open succeed.
FsSimConnectLib::FsSimConnectLib()
    : m_logger(Logger::instance())
{
    // The fixed buffer holds the prefix written before every log line of this object.
    strncpySafe(m_name, sizeof m_name, "Velmora/SimConnect/FsSimConnectLib");
    m_logger->writeTrace("%s, create.", m_name);
}

FsSimConnectLib::~FsSimConnectLib()
{
    // Only logs: it neither closes an open session nor calls unload.
    m_logger->writeTrace("%s, destroy.", m_name);
}

const char *FsSimConnectLib::functionName(int slot)
{
    // Out-of-range slots give an empty name instead of reading past the array.
    return slot >= 0 && slot < SlotCount ? functionNames[slot] : "";
}

bool FsSimConnectLib::load(const QString &folder, const QString &fileName)
{
    const QString path = folder + QLatin1Char('/') + fileName;
    m_logger->writeTrace("%s, load library '%s'", m_name, qUtf8Printable(path));
    // A loaded file is unloaded before the new load. The fill below then clears every pointer,
    // even when the new load fails, so no slot keeps an address from the old file.
    if (isLoaded())
        unload();
    m_slots.fill(nullptr);
    // dlopen does not search the working folder, so the path handed on is absolute.
    const QString absolute = QDir::current().absoluteFilePath(path);
    // A file that does not exist is reported with the same error line as one that exists but fails
    // to load.
    if (QFileInfo::exists(absolute)) {
        setFileName(absolute);
        // QLibrary::load is named with its class because this class's own load(folder, fileName)
        // hides the base overload.
        if (QLibrary::load()) {
            // resolve gives null for an export the file lacks; that slot stays null and its
            // wrapper returns E_FAIL. The load counts as a success even if no export resolves.
            for (int slot = 0; slot < SlotCount; ++slot)
                m_slots[size_t(slot)] = resolve(functionNames[slot]);
            return true;
        }
    }
    m_logger->writeError("%s, error library '%s' not found.", m_name, qUtf8Printable(path));
    return false;
}

template <typename Fn, typename... Args>
HRESULT FsSimConnectLib::call(Slot slot, const char *wrapper, Args... args)
{
    // The generic pointer is cast back to the full signature Fn named by the wrapper, handle
    // parameter included; a wrapper naming the wrong Fn would pass mismatched arguments.
    const auto fn = reinterpret_cast<Fn>(m_slots[size_t(slot)]);
    // A missing export and a closed session both give E_FAIL without any call into the library.
    if (!fn || !m_handle)
        return E_FAIL;
    // The stored handle always goes first, followed by the wrapper's arguments in their order.
    const HRESULT result = fn(m_handle, args...);
    // Only E_FAIL is logged; other failing results pass back silently. A null wrapper name turns
    // logging off for that call.
    if (result == E_FAIL && wrapper)
        m_logger->writeError("FsSimConnectLib::%s(...)", wrapper);
    return result;
}

HRESULT FsSimConnectLib::Open(const char *name, HWND window, DWORD userMessage, HANDLE event, DWORD configIndex)
{
    // Open cannot go through call(): no handle exists yet, and the library returns one through the
    // first argument instead.
    const auto fn = reinterpret_cast<PfnOpen>(m_slots[SlotOpen]);
    if (!fn)
        return E_FAIL;
    HANDLE handle = nullptr;
    const HRESULT result = fn(&handle, name, window, userMessage, event, configIndex);
    // Any result other than S_OK leaves the handle null, replacing any earlier one, so later
    // wrappers refuse until an Open succeeds.
    m_handle = result == S_OK ? handle : nullptr;
    return result;
}

HRESULT FsSimConnectLib::Close()
{
    const auto fn = reinterpret_cast<PfnClose>(m_slots[SlotClose]);
    if (!fn || !m_handle)
        return E_FAIL;
    const HRESULT result = fn(m_handle);
    // The handle is cleared whatever Close returns, so even a failed close ends the session on
    // this side.
    m_handle = nullptr;
    return result;
}

HRESULT FsSimConnectLib::GetNextDispatch(Recv **message, DWORD *size)
{
    // Passes no log name: the manager polls this until it stops returning S_OK, so a failing
    // result here is routine and not logged.
    return call<PfnGetNextDispatch>(SlotGetNextDispatch, nullptr, message, size);
}

HRESULT FsSimConnectLib::AddClientEventToNotificationGroup(DWORD group, DWORD event, BOOL maskable)
{
    return call<PfnAddClientEventToNotificationGroup>(SlotAddClientEventToNotificationGroup,
                                                      "AddClientEventToNotificationGroup", group, event, maskable);
}

HRESULT FsSimConnectLib::AddToClientDataDefinition(DWORD define, DWORD offset, DWORD sizeOrType, float epsilon,
                                                   DWORD datum)
{
    // sizeOrType and epsilon are forwarded unchanged; the manager passes the record size with
    // automatic offset for its script areas.
    return call<PfnAddToClientDataDefinition>(SlotAddToClientDataDefinition, "AddToClientDataDefinition", define,
                                              offset, sizeOrType, epsilon, datum);
}

HRESULT FsSimConnectLib::AddToDataDefinition(DWORD define, const char *name, const char *units, DWORD type,
                                             float epsilon, DWORD datum)
{
    return call<PfnAddToDataDefinition>(SlotAddToDataDefinition, "AddToDataDefinition", define, name, units, type,
                                        epsilon, datum);
}

HRESULT FsSimConnectLib::CreateClientData(DWORD id, DWORD size, DWORD flags)
{
    // Creates the client data area named by id with size bytes; the manager creates only its
    // response area.
    return call<PfnCreateClientData>(SlotCreateClientData, "CreateClientData", id, size, flags);
}

HRESULT FsSimConnectLib::FlightLoad(const char *path)
{
    return call<PfnFlightLoad>(SlotFlightLoad, "FlightLoad", path);
}

HRESULT FsSimConnectLib::MapClientDataNameToID(const char *name, DWORD id)
{
    return call<PfnMapClientDataNameToID>(SlotMapClientDataNameToID, "MapClientDataNameToID", name, id);
}

HRESULT FsSimConnectLib::MapClientEventToSimEvent(DWORD event, const char *name)
{
    return call<PfnMapClientEventToSimEvent>(SlotMapClientEventToSimEvent, "MapClientEventToSimEvent", event, name);
}

HRESULT FsSimConnectLib::MenuAddItem(const char *text, DWORD menuEvent, DWORD data)
{
    return call<PfnMenuAddItem>(SlotMenuAddItem, "MenuAddItem", text, menuEvent, data);
}

// Arguments follow the library's order: area id, request id, definition id, period, flags, origin,
// interval and limit.
HRESULT FsSimConnectLib::RequestClientData(DWORD id, DWORD request, DWORD define, DWORD period, DWORD flags,
                                           DWORD origin, DWORD interval, DWORD limit)
{
    return call<PfnRequestClientData>(SlotRequestClientData, "RequestClientData", id, request, define, period, flags,
                                      origin, interval, limit);
}

HRESULT FsSimConnectLib::RequestDataOnSimObjectType(DWORD request, DWORD define, DWORD radius, DWORD type)
{
    // radius and type select which simulation objects answer; the manager asks only for the user
    // object with radius 0.
    return call<PfnRequestDataOnSimObjectType>(SlotRequestDataOnSimObjectType, "RequestDataOnSimObjectType", request,
                                               define, radius, type);
}

HRESULT FsSimConnectLib::SetClientData(DWORD id, DWORD define, DWORD flags, DWORD reserved, DWORD size, void *data)
{
    // data must hold at least size bytes; the pointer is handed to the library as it is.
    return call<PfnSetClientData>(SlotSetClientData, "SetClientData", id, define, flags, reserved, size, data);
}

HRESULT FsSimConnectLib::SetDataOnSimObject(DWORD define, DWORD object, DWORD flags, DWORD count, DWORD size,
                                            void *data)
{
    // count and size are forwarded as given; the manager always passes count 0 with the full value
    // size.
    return call<PfnSetDataOnSimObject>(SlotSetDataOnSimObject, "SetDataOnSimObject", define, object, flags, count,
                                       size, data);
}

HRESULT FsSimConnectLib::SetNotificationGroupPriority(DWORD group, DWORD priority)
{
    return call<PfnSetNotificationGroupPriority>(SlotSetNotificationGroupPriority, "SetNotificationGroupPriority",
                                                 group, priority);
}

HRESULT FsSimConnectLib::SubscribeToSystemEvent(DWORD event, const char *name)
{
    return call<PfnSubscribeToSystemEvent>(SlotSubscribeToSystemEvent, "SubscribeToSystemEvent", event, name);
}

HRESULT FsSimConnectLib::TransmitClientEvent(DWORD object, DWORD event, DWORD data, DWORD group, DWORD flags)
{
    // The group argument is read as a priority when flags includes EVENT_FLAG_GROUPID_IS_PRIORITY,
    // which is how the manager sends.
    return call<PfnTransmitClientEvent>(SlotTransmitClientEvent, "TransmitClientEvent", object, event, data, group,
                                        flags);
}
