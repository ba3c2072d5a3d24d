#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <vector>

// The link to FSUIPC: reads and writes at FSUIPC offsets are queued, then
// carried out together in one exchange by process(). Queue operations fail
// while the link is not open. The client drops the link itself when an
// exchange fails; its owner sees that as !isOpen() and may open it again.
// On Linux FSUIPC is the simulator stand-in's offset store, found the way the
// stand-in's SimConnect libraries find it; with no stand-in (or its FSUIPC
// switched off) open() fails as it does without FSUIPC.
// Not locked: each owner keeps its own client and uses it from one thread at a time.
class FsuipcClient
{
public:
    // How long one exchange (or the opening handshake) may take.
    static constexpr int kTimeoutMs = 3000;

    FsuipcClient() = default;
    ~FsuipcClient();
    FsuipcClient(const FsuipcClient &) = delete;
    FsuipcClient &operator=(const FsuipcClient &) = delete;

    // Connects to the running FSUIPC; true when connected (also when it already was).
    bool open();
    bool isOpen() const { return m_fd >= 0; }
    // Queues a read of `size` bytes at `offset` into `destination`, which the
    // next process() fills. False (nothing queued) when the link is not open,
    // the transfer does not lie inside the offset space or the exchange has no room left.
    bool read(quint32 offset, quint32 size, void *destination);
    // Queues a write of `size` bytes from `source` (copied at once); false as for read().
    bool write(quint32 offset, quint32 size, const void *source);
    // Sends the queue, waits for the answer and fills the read destinations;
    // the queue is empty afterwards. A failed exchange (no link, a short,
    // malformed or missing answer) fills nothing, drops the link and returns false.
    bool process();
    void close();

private:
    struct Read {
        void *destination;
        quint32 size;
    };

    bool queue(quint8 kind, quint32 offset, quint32 size);
    bool exchange(QByteArray &answer);
    void clearQueue();

    int m_fd = -1;
    QByteArray m_request;        // record heads and written bytes, as sent
    std::vector<Read> m_reads;   // in request order
    quint32 m_areaUsed = 0;
    quint32 m_readBytes = 0;
};
