// Feeds arbitrary board replies to DevMultiComm's exchanges over each framing.
// Input: a list of exchanges, each [flags][length][command][n][n reply bytes].
// Flags bits 0-1: 0 TCP, 1 UDP, 2 serial, 3 USB; bit 2: a write; bit 3: routed.
// Stream framings keep bytes a reply left unread for the next exchange; the
// datagram and report framings take the n bytes as one unit.
#include "service/devices/DevMultiComm.h"
#include "service/devices/DevPort.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

namespace {

class FuzzPort : public DevPort
{
public:
    bool stream = true;
    std::deque<char> bytes;
    std::deque<std::vector<char>> units;

    qint64 read(char *destination, qint64 length) override
    {
        if (stream) {
            qint64 n = 0;
            while (n < length && !bytes.empty()) {
                destination[n++] = bytes.front();
                bytes.pop_front();
            }
            return n == 0 ? -2 : n;
        }
        if (units.empty())
            return -1;
        std::vector<char> unit = std::move(units.front());
        units.pop_front();
        if (qint64(unit.size()) > length)
            return -2;
        if (!unit.empty())
            std::memcpy(destination, unit.data(), unit.size());
        return qint64(unit.size());
    }

    qint64 write(const char *source, qint64 length) override
    {
        sent.assign(source, source + length);
        return length;
    }

    std::vector<char> sent;
};

const DevMultiComm::Kind Kinds[4] = {DevMultiComm::KindTcp, DevMultiComm::KindUdp, DevMultiComm::KindSerial,
                                     DevMultiComm::KindUsb};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzPort port;
    DevMultiComm comm;
    int counter = 0;
    comm.setByteCounter(&counter);
    size_t at = 0;
    int kindIndex = -1;
    while (at + 4 <= size) {
        const quint8 flags = data[at];
        const quint16 length = data[at + 1];
        const quint8 command = data[at + 2];
        const size_t n = data[at + 3];
        at += 4;
        const size_t take = n <= size - at ? n : size - at;
        // The framing is the connection's: it stays what the first exchange chose.
        if (kindIndex < 0) {
            kindIndex = flags & 3;
            port.stream = Kinds[kindIndex] == DevMultiComm::KindTcp || Kinds[kindIndex] == DevMultiComm::KindSerial;
            comm.setPort(Kinds[kindIndex], &port);
        }
        if (port.stream)
            port.bytes.insert(port.bytes.end(), data + at, data + at + take);
        else
            port.units.emplace_back(data + at, data + at + take);
        at += take;

        comm.routeAddress = (flags & 8) ? quint8(command ^ 0x5A) : 0;
        // Buffers of exactly the asked size, so that any overrun is caught.
        std::unique_ptr<char[]> buffer(new char[length ? length : 1]);
        std::memset(buffer.get(), 0x3C, length ? length : 1);
        const bool ok = (flags & 4) ? comm.write(command, buffer.get(), length)
                                    : comm.read(command, buffer.get(), length);
        if (ok && comm.header().status == 0)
            std::abort();
        if (ok && !(flags & 4) && comm.header().length != length)
            std::abort();
    }
    return 0;
}
