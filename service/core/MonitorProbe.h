#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QtGlobal>

class VarNode;

#pragma pack(push, 1)
// The status block a probe publishes as the value of its "mon:" variable. Its
// layout travels on the wire to the plug-in: 83 bytes, little-endian.
struct MonitorBlock
{
    char name[64];     // the registration text, cut to 63 bytes
    quint8 kind;       // 1 board driver, 2 the service's variable-client link
    quint8 state;      // 1 ok, 2 no change, 3 failure, 4 closed
    quint8 subKind;    // 2 USB, 3 serial, 4 RS-485, 5 UDP, 6 TCP
    quint16 count;     // work cycles in the last interval, or the owner's rate
    quint16 period;    // milliseconds of the last cycle
    quint16 txSize;
    quint16 rxSize;
    quint64 stamp;     // milliseconds since 1970-01-01 UTC
};
#pragma pack(pop)
static_assert(sizeof(MonitorBlock) == 83, "the monitoring block is 83 bytes on the wire");

// Tells the plug-in how its owner is doing. Belongs to its owner's thread.
class MonitorProbe
{
public:
    MonitorProbe();
    ~MonitorProbe();
    MonitorProbe(const MonitorProbe &) = delete;
    MonitorProbe &operator=(const MonitorProbe &) = delete;

    void registerVar(quint8 kind, quint8 subKind, const QString &maker, const QString &model,
                     const QString &version, const QString &info, const QString &data);
    void tick(bool force = false);
    void setRate(quint16 rate);
    void ping();
    void setState(quint8 state);

    // The owner writes the two transfer sizes directly.
    MonitorBlock &block() { return m_block; }
    VarNode *handle() const { return m_handle; }

private:
    void publish();

    MonitorBlock m_block;
    QElapsedTimer m_cycleTimer;
    QElapsedTimer m_publishTimer;
    VarNode *m_handle = nullptr;
    quint16 m_lastCycle = 0;
    quint16 m_cycles = 0;
};
