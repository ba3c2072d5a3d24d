#pragma once

#include "common/PackInfo.h"
#include "service/devices/DevModelTable.h"

#include <QElapsedTimer>
#include <QString>

#include <atomic>
#include <memory>

class DevBoardHandle;
class DevDriver;
class DevMultiComm;
class DevServerBus485;
class Logger;
class TreeNode;

// The life every board connection shares, whatever its transport: identify the
// board, build its model's driver, poll it with the transport's retry budget
// and pauses, and tear it down. The owner (a session thread) calls everything
// but the constructor, the destructor and handle() on its own thread. The
// board handle, made with the connection on the GUI thread, takes the row's
// actions and serves the board's windows while the driver lives.
class DevConnection
{
public:
    // retryLimit: failed steps forgiven; refill: whether a good step restores
    // them (UDP) or they are spent for good (USB, serial, TCP).
    DevConnection(const QString &pathName, TreeNode *serverRow, quint32 id, DevModelTable::Transport transport,
                  quint8 retryLimit, bool refill);
    ~DevConnection();

    void setStopFlag(const std::atomic<quint8> *flag) { m_stop = flag; }
    bool stopRequested() const { return m_stop && m_stop->load() != 0; }

    DevMultiComm *comm() { return m_comm.get(); }
    DevDriver *driver() const { return m_driver; }
    TreeNode *node() const { return m_node; }
    // What a window holds for this board (GUI thread): a child of the row.
    DevBoardHandle *handle() const { return m_handle; }
    QString pathName() const { return m_path; }
    quint32 id() const { return m_id; }
    const PackInfo &packInfo() const { return m_packInfo; }
    bool isBusMaster() const { return m_bus; }
    // The RS-485 bus behind the board, once identification made it a master.
    DevServerBus485 *bus() const { return m_busMaster.get(); }
    quint8 retryLeft() const { return m_retry; }

    // Presence and identity by exchange, then the model's driver.
    bool identifyByExchange();
    // The identity a board announced (UDP): no exchange.
    bool identifyFrom(const PackInfo &identity);
    // The row after identification: model name with the id, state On, address;
    // then, for a model that carries an RS-485 bus, the bus with its discovery.
    void opened(const QString &address);
    // One poll step of the board, then one of the next bus slave; false when
    // the loop ends. A failed step past a budget spent for good ends the loop
    // unless a reply the board was asked for may still come: the step after
    // it gets that reply (once; a second failure in a row ends it). An exception out of the board's jobs or poll (or a
    // slave's) is logged at FATAL level and the step goes on as if the poll had
    // returned nothing, whatever the transport.
    bool step();
    // Ends the bus, then the driver, and frees the comm.
    void close();

    // Sleeps in short slices so that a stop request cuts the wait.
    void pause(int msecs) const;

private:
    bool createDriver();
    // A failed step against the retry budget; true when the loop ends.
    bool endsAfterFailure();
    // At most one line per 10 s for replies the board sent that no request asked for.
    void logDroppedReplies();
    template <typename Poll> int guarded(Poll &&poll);

    QString m_path;
    Logger *m_logger;
    TreeNode *m_node;
    quint32 m_id;
    DevModelTable::Transport m_transport;
    const std::atomic<quint8> *m_stop = nullptr;
    std::unique_ptr<DevMultiComm> m_comm;
    DevBoardHandle *m_handle;
    DevDriver *m_driver = nullptr;
    std::unique_ptr<DevServerBus485> m_busMaster;
    quint8 m_presence = 0;
    PackInfo m_packInfo;
    bool m_bus = false;
    quint8 m_retryLimit;
    quint8 m_retry;
    bool m_refill;
    quint16 m_delay = 1;
    bool m_graced = false;
    int m_dropped = 0;
    QElapsedTimer m_droppedLine;
};
