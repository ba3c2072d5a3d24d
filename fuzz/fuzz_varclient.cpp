// Feeds arbitrary reply frames to the variable client's reply parsers, in the
// order the link meets them: a find reply (whatever types and sizes it claims),
// then a read reply for every value, then a write reply.
// Input: one flags byte, a u16 length of the find reply, the find reply, the
// read reply. Flags bit 0: each reply carries its own header (else one counting
// its bytes is put in front, so most inputs reach the item parsers); bit 1: the
// write is answered "not ready".
#include "catalog/VarClient.h"
#include "catalog/VarNode.h"
#include "common/FrameBuffer.h"
#include "common/Logger.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

constexpr quint32 BufferSize = 65535;

void place(FrameBuffer &reply, const uint8_t *data, size_t size, bool ownHeader)
{
    std::memset(reply.data(), 0xA5, BufferSize);  // stale bytes must never be taken as the frame
    if (ownHeader) {
        std::memcpy(reply.data(), data, qMin<size_t>(size, BufferSize));
        return;
    }
    const quint32 length = quint32(qMin<size_t>(size, BufferSize - 4) + 4);
    for (int i = 0; i < 4; ++i)
        reply.data()[i] = quint8(length >> (8 * i));
    std::memcpy(reply.data() + 4, data, length - 4);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const char *const names[] = {"var:a", "var:b", "user:c;string;8", "user:d;data;5", "mon:reg;e",
                                        "scevent:F", "user:g;double"};
    static VarClient *client = [] {
        Logger::instance()->level = Logger::Off;
        auto *made = new VarClient;
        for (const char *name : names)
            made->getVarNode(name, false);
        return made;
    }();
    static FrameBuffer request(BufferSize);
    static FrameBuffer reply(BufferSize);

    if (size < 3)
        return 0;
    const quint8 flags = data[0];
    const size_t findSize = qMin<size_t>(size - 3, size_t(data[1]) | size_t(data[2]) << 8);
    const uint8_t *find = data + 3;
    const uint8_t *read = find + findSize;
    const size_t readSize = size - 3 - findSize;

    client->resetVars();
    if (!client->buildFindRequest(request))
        __builtin_trap();
    place(reply, find, findSize, flags & 1);
    if (!client->parseFindResponse(reply))
        return 0;

    char scratch[64];
    for (const char *name : names) {
        VarNode *node = client->getVarNode(name, false);
        node->getValue();
        node->getString();
        quint16 length = 5;
        node->getData(scratch, length);
        node->setValue(1.5);
        node->appendValue(2);
        node->setString(QStringLiteral("abcdefghij"));
        node->setData(scratch, length);
    }
    if (client->buildReadRequest(request)) {
        place(reply, read, readSize, flags & 1);
        client->parseReadResponse(reply);
    }
    if (client->buildWriteRequest(request)) {
        if (request.length() > BufferSize || request.failed())
            __builtin_trap();
        if (flags & 2) {
            client->writeNotTaken();
        } else {
            const uint8_t ok[] = {6, 0, 0, 0, 10, 0};
            place(reply, ok, sizeof ok, true);
            client->parseWriteResponse(reply);
        }
    }
    return 0;
}
