// Feeds arbitrary request frames to the variable server's request handling.
// Input: one flags byte, then the frame. Flags bit 0: the link is running;
// bit 1: the frame carries its own header (else one counting the input is put
// in front, so most inputs reach the item parsers).
#include "common/FrameBuffer.h"
#include "common/Logger.h"
#include "plugin/core/ISimulatorLink.h"
#include "plugin/core/VarServer.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

struct FuzzLink : ISimulatorLink
{
    int state = Running;
    int linkState() const override { return state; }
};

constexpr quint32 BufferSize = 65535;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static FuzzLink link;
    static VarServer *server = [] {
        Logger::instance()->level = Logger::Off;
        auto *made = new VarServer;
        made->setLink(&link);
        return made;
    }();
    static FrameBuffer request(BufferSize);
    static FrameBuffer reply(BufferSize);

    if (size < 1)
        return 0;
    const quint8 flags = data[0];
    ++data;
    --size;
    link.state = (flags & 1) ? ISimulatorLink::Running : ISimulatorLink::None;

    std::memset(request.data(), 0xA5, BufferSize);  // stale bytes must never be taken as the frame
    if (flags & 2) {
        if (size > BufferSize)
            return 0;
        std::memcpy(request.data(), data, size);
    } else {
        if (size + 4 > BufferSize)
            return 0;
        const quint32 length = quint32(size + 4);
        for (int i = 0; i < 4; ++i)
            request.data()[i] = quint8(length >> (8 * i));
        std::memcpy(request.data() + 4, data, size);
    }

    server->procRequestResponse(&request, &reply);

    const quint32 length = reply.length();
    const quint8 *bytes = reply.data();
    const quint32 header = quint32(bytes[0]) | quint32(bytes[1]) << 8 | quint32(bytes[2]) << 16
                           | quint32(bytes[3]) << 24;
    if (length < 5 || length > BufferSize || header != length || reply.failed())
        __builtin_trap();
    return 0;
}
