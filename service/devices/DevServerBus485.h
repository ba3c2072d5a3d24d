#pragma once

#include "common/PackInfo.h"
#include "service/devices/DevClock.h"

#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>

class DevBoardHandle;
class DevDriver;
class DevMultiComm;
class Logger;
class TreeNode;

// The RS-485 bus behind a master board: finds the gauge boards hanging on it
// once, by probing every address through the master, then polls them one at a
// time, round-robin, between the master's own poll steps. The connection that
// identified the master owns it; whatever the master's model, its driver only
// does its own steps. Everything runs on the master's connection thread,
// through the connection's DevMultiComm, so exchanges never overlap. Each
// slave gets a board handle for its windows, made on the GUI thread as a child
// of the master's handle (DevBoardHandle::of finds it by the slave's row), so
// it is deleted there with the master's connection.
class DevServerBus485 : public QObject
{
    Q_OBJECT

public:
    static constexpr quint8 FirstAddress = 1;
    static constexpr quint8 LastAddress = 254;
    static constexpr int ProbePauseMsecs = 10;
    // Addresses a discovery taken up again probes between two of the master's steps.
    static constexpr int ResumedProbesPerStep = 4;

    DevServerBus485(const QString &parentName, TreeNode *parentNode, DevBoardHandle *masterHandle = nullptr,
                    QObject *parent = nullptr);
    ~DevServerBus485() override;

    // Probes every address once; false when a stop, or a master that stopped
    // answering, ended it before the end. The master's silence only pauses it:
    // pollNext takes it up again where it stopped.
    bool discover(DevMultiComm *comm, const std::atomic<quint8> *stop);
    // One poll step of the next slave that is not suspended; its result, 0
    // when nothing was polled. Called right after each of the master's own
    // steps: when that step got a reply and the discovery is paused, a few
    // more addresses are probed first.
    int pollNext(DevMultiComm *comm, const std::atomic<quint8> *stop);
    // Closes and deletes every slave; always true.
    bool close(DevMultiComm *comm);

    QString pathName() const { return m_path; }
    int slaveCount() const { return int(m_slaves.size()); }
    DevDriver *slave(int i) const { return m_slaves.value(i).driver; }
    // Runs `job` on the GUI thread and waits for it; false, and the job never
    // runs, when a stop comes first (the GUI thread may be the one waiting for
    // this thread then).
    static bool runOnGuiThread(const std::function<void()> &job, const std::atomic<quint8> *stop);

private:
    struct Slave
    {
        DevDriver *driver = nullptr;
        TreeNode *node = nullptr;
        DevBoardHandle *handle = nullptr;   // a child of the master's
        bool failing = false;
        DevTimer lastNote;   // the last line about a malformed reply
    };

    enum class Probing { Finished, Stopped, MasterSilent, StepUsed };

    // Probes from the next address on, at most `budget` of them (0: up to the
    // last); `progress` shows each address in the row's Tag column.
    Probing probeOn(DevMultiComm *comm, const std::atomic<quint8> *stop, int budget, bool progress);
    void resumeDiscovery(DevMultiComm *comm, const std::atomic<quint8> *stop);
    bool probe(DevMultiComm *comm, quint8 address, PackInfo *identity);
    // Any reply of the master to its own presence read.
    bool masterAnswers(DevMultiComm *comm);
    void addSlave(quint8 address, const PackInfo &identity, const std::atomic<quint8> *stop);
    void release(const Slave &slave);
    void noteResult(Slave &slave, const DevMultiComm *comm, int result);
    QString failureText(const DevMultiComm *comm) const;

    QString m_path;
    Logger *m_logger;
    TreeNode *m_node;
    QList<Slave> m_slaves;
    int m_index = 0;
    quint8 m_first = FirstAddress;
    quint8 m_last = LastAddress;
    quint8 m_count = 0;
    int m_next = LastAddress + 1;   // the next address to probe; past the last when none is left
    int m_silent = 0;               // probes in a row that got no reply at all
    bool m_paused = false;          // the master's silence paused the discovery; not taken up yet
    DevBoardHandle *m_masterHandle;
};
