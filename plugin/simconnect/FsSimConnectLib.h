/*
 * Declares the SimConnect library wrapper: a QLibrary subclass holding one resolved function
 * pointer per Slot, the session handle from Open, and a log prefix. The wrappers share the private
 * call() template, which takes the function-pointer type, the slot and a log name. Open and Close
 * handle the session handle themselves. Callers must run load() and then a successful Open()
 * before any other wrapper returns anything but E_FAIL.
 */
#pragma once

#include "plugin/simconnect/SimConnectTypes.h"

#include <QFunctionPointer>
#include <QLibrary>
#include <QString>

#include <array>

class Logger;

// The simulator's SimConnect client library, loaded at run time from a file
// beside the program. Every wrapper refuses (E_FAIL) when its function was not
// found or no session is open, so a missing or wrong library only ever gives
// failure codes. Used with the link manager's mutex held.
class FsSimConnectLib : public QLibrary
{
public:
    // The SimConnect functions resolved, in resolution order.
    enum Slot {
        // Each enumerator's value indexes m_slots and the name table in the source file, so both
        // must keep this order. SlotCount, placed last, sizes both arrays.
        SlotOpen, SlotClose, SlotAICreateEnrouteATCAircraft, SlotAICreateNonATCAircraft,
        SlotAICreateParkedATCAircraft, SlotAICreateSimulatedObject, SlotAIReleaseControl, SlotAIRemoveObject,
        SlotAISetAircraftFlightPlan, SlotAddClientEventToNotificationGroup, SlotAddToClientDataDefinition,
        SlotAddToDataDefinition, SlotCallDispatch, SlotCameraSetRelative6DOF, SlotClearClientDataDefinition,
        SlotClearDataDefinition, SlotClearInputGroup, SlotClearNotificationGroup, SlotCompleteCustomMissionAction,
        SlotCreateClientData, SlotExecuteMissionAction, SlotFlightLoad, SlotFlightPlanLoad, SlotFlightSave,
        SlotGetLastSentPacketID, SlotGetNextDispatch, SlotInsertString, SlotMapClientDataNameToID,
        SlotMapClientEventToSimEvent, SlotMapInputEventToClientEvent, SlotMenuAddItem, SlotMenuAddSubItem,
        SlotMenuDeleteItem, SlotMenuDeleteSubItem, SlotRemoveClientEvent, SlotRemoveInputEvent,
        SlotRequestClientData, SlotRequestDataOnSimObject, SlotRequestDataOnSimObjectType,
        SlotRequestFacilitiesList, SlotRequestNotificationGroup, SlotRequestReservedKey,
        SlotRequestResponseTimes, SlotRequestSystemState, SlotRetrieveString, SlotSetClientData,
        SlotSetDataOnSimObject, SlotSetInputGroupPriority, SlotSetInputGroupState,
        SlotSetNotificationGroupPriority, SlotSetSystemEventState, SlotSetSystemState, SlotSubscribeToFacilities,
        SlotSubscribeToSystemEvent, SlotText, SlotTransmitClientEvent, SlotUnsubscribeFromSystemEvent,
        SlotUnsubscribeToFacilities, SlotWeatherCreateStation, SlotWeatherCreateThermal,
        SlotWeatherRemoveStation, SlotWeatherRemoveThermal, SlotWeatherRequestCloudState,
        SlotWeatherRequestInterpolatedObservation, SlotWeatherRequestObservationAtNearestStation,
        SlotWeatherRequestObservationAtStation, SlotWeatherSetDynamicUpdateRate, SlotWeatherSetModeCustom,
        SlotWeatherSetModeGlobal, SlotWeatherSetModeServer, SlotWeatherSetModeTheme, SlotWeatherSetObservation,
        SlotCount
    };

    // Takes the shared logger and names itself; no file is loaded until load() is called.
    FsSimConnectLib();
    ~FsSimConnectLib();

    // Loads folder + "/" + fileName (a relative folder is taken from the
    // working folder) and resolves every function it exports.
    bool load(const QString &folder, const QString &fileName);

    // Returns the exported name of a slot, or an empty string outside 0..SlotCount-1.
    static const char *functionName(int slot);
    // True when load() found this export. Out-of-range slots are rejected, so any int may be
    // passed.
    bool isResolved(int slot) const { return slot >= 0 && slot < SlotCount && m_slots[size_t(slot)]; }
    // Null before a successful Open and again after Close.
    SimConnect::HANDLE handle() const { return m_handle; }

    using HRESULT = SimConnect::HRESULT;
    using DWORD = SimConnect::DWORD;

    // Open stores the handle on success. The other wrappers take the library function's arguments
    // without the leading handle, which they add from m_handle.
    HRESULT Open(const char *name, SimConnect::HWND window, DWORD userMessage, SimConnect::HANDLE event,
                 DWORD configIndex);
    // Clears the handle whatever the library answers; returns E_FAIL without calling when no
    // session is open.
    HRESULT Close();
    // The message pointer is filled by the library and read by the caller within the reported
    // size.
    HRESULT GetNextDispatch(SimConnect::Recv **message, DWORD *size);
    HRESULT AddClientEventToNotificationGroup(DWORD group, DWORD event, SimConnect::BOOL maskable);
    HRESULT AddToClientDataDefinition(DWORD define, DWORD offset, DWORD sizeOrType, float epsilon, DWORD datum);
    HRESULT AddToDataDefinition(DWORD define, const char *name, const char *units, DWORD type, float epsilon,
                                DWORD datum);
    HRESULT CreateClientData(DWORD id, DWORD size, DWORD flags);
    HRESULT FlightLoad(const char *path);
    HRESULT MapClientDataNameToID(const char *name, DWORD id);
    HRESULT MapClientEventToSimEvent(DWORD event, const char *name);
    HRESULT MenuAddItem(const char *text, DWORD menuEvent, DWORD data);
    HRESULT RequestClientData(DWORD id, DWORD request, DWORD define, DWORD period, DWORD flags, DWORD origin,
                              DWORD interval, DWORD limit);
    HRESULT RequestDataOnSimObjectType(DWORD request, DWORD define, DWORD radius, DWORD type);
    HRESULT SetClientData(DWORD id, DWORD define, DWORD flags, DWORD reserved, DWORD size, void *data);
    HRESULT SetDataOnSimObject(DWORD define, DWORD object, DWORD flags, DWORD count, DWORD size, void *data);
    HRESULT SetNotificationGroupPriority(DWORD group, DWORD priority);
    HRESULT SubscribeToSystemEvent(DWORD event, const char *name);
    HRESULT TransmitClientEvent(DWORD object, DWORD event, DWORD data, DWORD group, DWORD flags);

private:
    // Fn is the full function-pointer type, handle included. Args are deduced from the wrapper's
    // call and passed on by value. wrapper names the log line and may be null.
    template <typename Fn, typename... Args>
    HRESULT call(Slot slot, const char *wrapper, Args... args);

    // Set only by a successful Open and cleared by Close; every wrapper except Open refuses while
    // it is null.
    SimConnect::HANDLE m_handle = nullptr;
    Logger *m_logger;
    // A fixed buffer for the log prefix, filled in the constructor.
    char m_name[128];
    // Value-initialized to all null, so an object that was never loaded refuses every call.
    std::array<QFunctionPointer, SlotCount> m_slots{};
};
