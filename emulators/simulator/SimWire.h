#pragma once

// Wire format between the SimConnect client libraries (and simctl) and the
// simulator stand-in. Every frame is a u32 payload length (little-endian)
// followed by the payload. A connection opens with a 4-byte magic naming its
// kind. Session requests carry a function number and tagged arguments; the
// answer is an HRESULT and, for GetNextDispatch, the message bytes.
// A session opened with the push flag (a sixth argument of Open, 1) gets its
// messages without asking: the stand-in sends each as a frame of its own whose
// length word has kPushFrame set, and the client library keeps them until
// GetNextDispatch hands them out, as a real simulator's dispatch is a local
// check. Such frames may come before the answer to any request.
// Control requests are tab-separated UTF-8 words; the answer is an ok byte and text.

#include <cstdint>
#include <cstring>
#include <string>

namespace SimWire {

constexpr std::uint32_t kMagicSession = 0x31435356;  // "VSC1"
constexpr std::uint32_t kMagicControl = 0x31544356;  // "VCT1"
constexpr std::uint32_t kMaxFrame = 1u << 20;
constexpr std::uint32_t kPushFrame = 0x80000000u;
// Messages a session holds for its client at most; beyond, the oldest goes.
constexpr std::size_t kMaxDispatchQueue = 20000;

enum Func : std::uint16_t {
    FuncOpen = 1,
    FuncClose,
    FuncGetNextDispatch,
    FuncAddClientEventToNotificationGroup,
    FuncAddToClientDataDefinition,
    FuncAddToDataDefinition,
    FuncCreateClientData,
    FuncFlightLoad,
    FuncMapClientDataNameToID,
    FuncMapClientEventToSimEvent,
    FuncMenuAddItem,
    FuncRequestClientData,
    FuncRequestDataOnSimObjectType,
    FuncSetClientData,
    FuncSetDataOnSimObject,
    FuncSetNotificationGroupPriority,
    FuncSubscribeToSystemEvent,
    FuncTransmitClientEvent,
    FuncCount
};

inline const char *funcName(unsigned func)
{
    static const char *const names[FuncCount] = {
        "", "Open", "Close", "GetNextDispatch", "AddClientEventToNotificationGroup",
        "AddToClientDataDefinition", "AddToDataDefinition", "CreateClientData", "FlightLoad",
        "MapClientDataNameToID", "MapClientEventToSimEvent", "MenuAddItem", "RequestClientData",
        "RequestDataOnSimObjectType", "SetClientData", "SetDataOnSimObject",
        "SetNotificationGroupPriority", "SubscribeToSystemEvent", "TransmitClientEvent"};
    return func < FuncCount ? names[func] : "";
}

enum Tag : std::uint8_t { TagU32 = 1, TagF32 = 2, TagText = 3, TagBlob = 4 };

// Builds a payload.
struct Writer {
    std::string bytes;
    void raw(const void *p, std::size_t n) { bytes.append(static_cast<const char *>(p), n); }
    void u8(std::uint8_t v) { raw(&v, 1); }
    void u16(std::uint16_t v) { raw(&v, 2); }
    void u32(std::uint32_t v) { u8(TagU32); raw(&v, 4); }
    void f32(float v) { u8(TagF32); raw(&v, 4); }
    void text(const char *s)
    {
        const std::uint32_t n = s ? std::uint32_t(strnlen(s, 4096)) : 0;
        u8(TagText); raw(&n, 4); raw(s ? s : "", n);
    }
    void blob(const void *p, std::uint32_t n) { u8(TagBlob); raw(&n, 4); if (n) raw(p, n); }
};

// Reads a payload without ever stepping past its end; a failed read sets `fail`.
struct Reader {
    const std::uint8_t *data = nullptr;
    std::size_t size = 0;
    std::size_t pos = 0;
    bool fail = false;

    Reader(const void *p, std::size_t n) : data(static_cast<const std::uint8_t *>(p)), size(n) {}
    bool take(void *out, std::size_t n)
    {
        if (fail || n > size - pos) { fail = true; return false; }
        std::memcpy(out, data + pos, n);
        pos += n;
        return true;
    }
    std::uint16_t u16() { std::uint16_t v = 0; take(&v, 2); return v; }
    bool tag(Tag expected) { std::uint8_t t = 0; take(&t, 1); if (t != expected) fail = true; return !fail; }
    std::uint32_t u32() { std::uint32_t v = 0; if (tag(TagU32)) take(&v, 4); return fail ? 0 : v; }
    float f32() { float v = 0; if (tag(TagF32)) take(&v, 4); return fail ? 0.0f : v; }
    std::string bytesOf(Tag t)
    {
        std::uint32_t n = 0;
        if (!tag(t) || !take(&n, 4) || n > size - pos) { fail = true; return {}; }
        std::string s(reinterpret_cast<const char *>(data + pos), n);
        pos += n;
        return s;
    }
    std::string text() { return bytesOf(TagText); }
    std::string blob() { return bytesOf(TagBlob); }
};

} // namespace SimWire
