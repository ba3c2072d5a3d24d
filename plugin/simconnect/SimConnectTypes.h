/*
 * Declares the SimConnect client interface as both sides of the link use it, with every width
 * fixed so the layouts match byte for byte. Each message starts with the 12-byte Recv header,
 * whose id selects which packed struct follows. Object data and client data carry a 40-byte
 * header, then the payload up to the header's size. The value structs and dataTypeSize give the
 * byte width of each data type a definition may name. The Pfn typedefs fix the call signatures,
 * with the handle first, and the static_asserts tie every packed struct to its expected size.
 */
#pragma once

// The SimConnect client interface as this system uses it: types, constants,
// message layouts and the signatures of the functions the plug-in calls.
// The plug-in and the simulator stand-in share these declarations and
// nothing else. Widths are fixed: the interface was defined for a 32-bit
// DWORD and HRESULT, which `unsigned long` is not on LP64.

#include <cstdint>

namespace SimConnect {

using DWORD = std::uint32_t;
using HRESULT = std::int32_t;
using BOOL = std::int32_t;
using HANDLE = void *;
using HWND = void *;

// S_OK is zero and both failure codes are negative as int32, so success can be told from failure
// by sign as well as by equality.
constexpr HRESULT S_OK = 0;
constexpr HRESULT E_FAIL = HRESULT(0x80004005u);
constexpr HRESULT E_INVALIDARG = HRESULT(0x80070057u);

constexpr DWORD UNUSED = 0xFFFFFFFFu;
constexpr DWORD CLIENTDATAOFFSET_AUTO = 0xFFFFFFFFu;
constexpr DWORD OBJECT_ID_USER = 0;
constexpr DWORD SIMOBJECT_TYPE_USER = 0;
constexpr DWORD GROUP_PRIORITY_HIGHEST = 1;
constexpr DWORD GROUP_PRIORITY_LOWEST = 4000000000u;
// Set in TransmitClientEvent's flags, this makes the groupId argument be read as a priority, such
// as the two values above.
constexpr DWORD EVENT_FLAG_GROUPID_IS_PRIORITY = 0x10;
constexpr DWORD CLIENT_DATA_PERIOD_ON_SET = 3;

// Data types of a data definition.
enum DataType : DWORD {
    DATATYPE_INVALID = 0,
    DATATYPE_INT32 = 1,
    DATATYPE_INT64 = 2,
    DATATYPE_FLOAT32 = 3,
    DATATYPE_FLOAT64 = 4,
    DATATYPE_STRING8 = 5,
    DATATYPE_STRING32 = 6,
    DATATYPE_STRING64 = 7,
    DATATYPE_STRING128 = 8,
    DATATYPE_STRING256 = 9,
    DATATYPE_STRING260 = 10,
    DATATYPE_STRINGV = 11,
    DATATYPE_INITPOSITION = 12,
    DATATYPE_MARKERSTATE = 13,
    DATATYPE_WAYPOINT = 14,
    DATATYPE_LATLONALT = 15,
    DATATYPE_XYZ = 16,
};

// Message ids (the `id` field of every message).
enum RecvId : DWORD {
    RECV_ID_NULL = 0,
    RECV_ID_EXCEPTION = 1,
    RECV_ID_OPEN = 2,
    RECV_ID_QUIT = 3,
    RECV_ID_EVENT = 4,
    RECV_ID_EVENT_OBJECT_ADDREMOVE = 5,
    RECV_ID_EVENT_FILENAME = 6,
    RECV_ID_EVENT_FRAME = 7,
    RECV_ID_SIMOBJECT_DATA = 8,
    RECV_ID_SIMOBJECT_DATA_BYTYPE = 9,
    RECV_ID_CLIENT_DATA = 16,
};

#pragma pack(push, 1)

// Every message begins with these 12 bytes. A message may be viewed as one of the larger structs
// below only when size is at least that struct's size.
struct Recv {
    DWORD size;         // bytes of the whole message
    DWORD version;
    DWORD id;           // RecvId
};

struct RecvException {
    Recv header;
    DWORD exception;
    DWORD sendId;
    DWORD index;
};

struct RecvOpen {
    Recv header;
    char applicationName[256];
    DWORD applicationVersionMajor;
    DWORD applicationVersionMinor;
    DWORD applicationBuildMajor;
    DWORD applicationBuildMinor;
    DWORD simConnectVersionMajor;
    DWORD simConnectVersionMinor;
    DWORD simConnectBuildMajor;
    DWORD simConnectBuildMinor;
    DWORD reserved1;
    DWORD reserved2;
};

struct RecvEvent {
    Recv header;
    DWORD groupId;
    DWORD eventId;
    DWORD data;
};

// Extends RecvEvent by two floats, 24 + 8 = 32 bytes, so code that reads only the event part can
// treat a frame message as a plain RecvEvent.
struct RecvEventFrame {
    RecvEvent event;
    float frameRate;
    float simSpeed;
};

// Object data (by object or by type) and client data share this layout; the
// data starts at `data` and runs to the end of the message.
struct RecvObjectData {
    Recv header;
    DWORD requestId;
    DWORD objectId;
    DWORD defineId;
    DWORD flags;
    DWORD entryNumber;
    DWORD outOf;
    DWORD defineCount;
    // Only the payload's first four bytes. Longer data continues past the struct, so it is reached
    // through &data and bounded by header.size.
    DWORD data;
};

struct InitPosition {
    double latitude;
    double longitude;
    double altitude;
    double pitch;
    double bank;
    double heading;
    DWORD onGround;
    DWORD airspeed;
};

struct MarkerState {
    char name[64];
    DWORD state;
};

struct Waypoint {
    double latitude;
    double longitude;
    double altitude;
    // This DWORD between doubles puts speedKnots at offset 28 and throttlePercent at 36. Only
    // pack(1) keeps the struct at 44 bytes instead of padding it.
    DWORD flags;
    double speedKnots;
    double throttlePercent;
};

struct LatLonAlt {
    double latitude;
    double longitude;
    double altitude;
};

struct Xyz {
    double x;
    double y;
    double z;
};

#pragma pack(pop)

// 40 bytes precede the payload. For example, a message of size 48 carries 8 bytes of data starting
// at data.
constexpr unsigned kObjectDataHeaderSize = sizeof(RecvObjectData) - sizeof(DWORD);

// These checks stop the build if a compiler pads any packed struct, since the layouts must match
// the bytes on the link.
static_assert(sizeof(Recv) == 12);
// 308 bytes: the header, 256 name characters and ten DWORDs.
static_assert(sizeof(RecvOpen) == 12 + 256 + 40);
static_assert(sizeof(RecvEvent) == 24);
static_assert(sizeof(RecvEventFrame) == 32);
static_assert(sizeof(RecvObjectData) == 44);
static_assert(sizeof(InitPosition) == 56);
static_assert(sizeof(MarkerState) == 68);
static_assert(sizeof(Waypoint) == 44);
static_assert(sizeof(LatLonAlt) == 24);
static_assert(sizeof(Xyz) == 24);

// Signatures of the functions the plug-in calls (handle first).
extern "C" {
using PfnOpen = HRESULT (*)(HANDLE *handle, const char *name, HWND window, DWORD userMessage,
                            HANDLE eventHandle, DWORD configIndex);
using PfnClose = HRESULT (*)(HANDLE handle);
using PfnGetNextDispatch = HRESULT (*)(HANDLE handle, Recv **message, DWORD *size);
using PfnAddClientEventToNotificationGroup = HRESULT (*)(HANDLE handle, DWORD groupId, DWORD eventId,
                                                         BOOL maskable);
using PfnAddToClientDataDefinition = HRESULT (*)(HANDLE handle, DWORD defineId, DWORD offset,
                                                 DWORD sizeOrType, float epsilon, DWORD datumId);
using PfnAddToDataDefinition = HRESULT (*)(HANDLE handle, DWORD defineId, const char *name,
                                           const char *units, DWORD dataType, float epsilon,
                                           DWORD datumId);
using PfnCreateClientData = HRESULT (*)(HANDLE handle, DWORD clientDataId, DWORD size, DWORD flags);
using PfnFlightLoad = HRESULT (*)(HANDLE handle, const char *path);
using PfnMapClientDataNameToID = HRESULT (*)(HANDLE handle, const char *name, DWORD clientDataId);
using PfnMapClientEventToSimEvent = HRESULT (*)(HANDLE handle, DWORD eventId, const char *name);
using PfnMenuAddItem = HRESULT (*)(HANDLE handle, const char *text, DWORD menuEventId, DWORD data);
using PfnRequestClientData = HRESULT (*)(HANDLE handle, DWORD clientDataId, DWORD requestId,
                                         DWORD defineId, DWORD period, DWORD flags, DWORD origin,
                                         DWORD interval, DWORD limit);
using PfnRequestDataOnSimObjectType = HRESULT (*)(HANDLE handle, DWORD requestId, DWORD defineId,
                                                  DWORD radiusMeters, DWORD objectType);
using PfnSetClientData = HRESULT (*)(HANDLE handle, DWORD clientDataId, DWORD defineId, DWORD flags,
                                     DWORD reserved, DWORD unitSize, void *data);
using PfnSetDataOnSimObject = HRESULT (*)(HANDLE handle, DWORD defineId, DWORD objectId, DWORD flags,
                                          DWORD arrayCount, DWORD unitSize, void *data);
using PfnSetNotificationGroupPriority = HRESULT (*)(HANDLE handle, DWORD groupId, DWORD priority);
using PfnSubscribeToSystemEvent = HRESULT (*)(HANDLE handle, DWORD eventId, const char *name);
using PfnTransmitClientEvent = HRESULT (*)(HANDLE handle, DWORD objectId, DWORD eventId, DWORD data,
                                           DWORD groupId, DWORD flags);
}

// Value size of a data type in a data definition; 0 for STRINGV and unknown types.
constexpr DWORD dataTypeSize(DWORD type)
{
    // STRINGV has no fixed length, so it and unknown ids both give 0, which is no usable value
    // size. For example, DATATYPE_WAYPOINT gives 44.
    switch (type) {
    case DATATYPE_INT32: case DATATYPE_FLOAT32: return 4;
    // STRING8 occupies 8 bytes, the same as the two 64-bit types.
    case DATATYPE_INT64: case DATATYPE_FLOAT64: case DATATYPE_STRING8: return 8;
    case DATATYPE_STRING32: return 32;
    case DATATYPE_STRING64: return 64;
    case DATATYPE_STRING128: return 128;
    case DATATYPE_STRING256: return 256;
    case DATATYPE_STRING260: return 260;
    case DATATYPE_INITPOSITION: return sizeof(InitPosition);
    case DATATYPE_MARKERSTATE: return sizeof(MarkerState);
    case DATATYPE_WAYPOINT: return sizeof(Waypoint);
    case DATATYPE_LATLONALT: return sizeof(LatLonAlt);
    case DATATYPE_XYZ: return sizeof(Xyz);
    default: return 0;
    }
}

} // namespace SimConnect
