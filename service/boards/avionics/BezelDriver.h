#pragma once

#include "service/devices/DevDriver.h"
#include "service/devices/DevSettingsBlock.h"

#include <QByteArray>
#include <QPointer>

class BezelEval;
class DevBoardHandle;

// The board-protocol driver the three avionics bezels share: identify, pack
// test, the four settings blocks, then the model's running step followed by
// the write-backs of edited blocks. Runs on the board's connection thread;
// the settings blocks change from elsewhere only through the job queue.
class BezelDriver : public DevDriver
{
    Q_OBJECT

public:
    static constexpr int EthLocalSize = 28;
    static constexpr int EthRemoteSize = 7;
    static constexpr int UserTagSize = 58;

    enum State { StateIdentify = 1, StatePackTest = 2, StateSettings = 3, StateRunning = 4 };

    // What tells the models apart.
    struct Model
    {
        const char *name;       // "Pelcor v1.00"
        const char *word;       // monitoring registration
        quint16 writeBackStep;  // step number of the first write-back (command 22)
        bool rereadAfterWriteBack;
        // The model's window (DevDriver::windowOpener); null: none.
        void (*openWindow)(DevBoardHandle *handle, quint8 page) = nullptr;
    };

    BezelDriver(TreeNode *node, const PackInfo *identity, const Model &model, QObject *parent = nullptr);
    ~BezelDriver() override;

    int poll(DevMultiComm *comm) override;
    DevEval *evaluator() const override;

    int state() const { return m_state; }
    BezelEval *bezelEval() const { return m_eval; }
    QString serial() const;
    QString userTag() const;
    QString uuid() const;
    QString firmwareDate() const;

    // The settings blocks are DevDriver's; a window's save raises a block's
    // flag, and the next running step writes it back. Board thread only.
    QByteArray deviceInfoBlock() const;
    bool ethLocalPending() const { return m_ethLocal.changed; }
    bool ethRemotePending() const { return m_ethRemote.changed; }
    bool tagUserPending() const { return m_userTag.changed; }

protected:
    WindowOpener windowOpener() const override;
    // The model's evaluator, made by its constructor.
    void setEval(BezelEval *eval);
    // One exchange of the running step, checked as `step`.
    bool read(DevMultiComm *comm, quint8 command, void *buffer, int size, int step);
    bool write(DevMultiComm *comm, quint8 command, const void *buffer, int size, int step);
    // The model's exchanges of a running step; false when one failed.
    virtual bool runningExchanges(DevMultiComm *comm) = 0;

private:
    int stepSettings(DevMultiComm *comm);
    int stepRunning(DevMultiComm *comm);
    // Writes the edited blocks; -1 on a failure, else how many were written.
    int writeBacks(DevMultiComm *comm);

    const Model &m_model;
    int m_state = StateIdentify;
    DevSettingsBlock<EthLocalSize> m_ethLocal;
    DevSettingsBlock<EthRemoteSize> m_ethRemote;
    quint8 m_deviceInfo[DeviceInfoSize] = {};
    DevSettingsBlock<UserTagSize> m_userTag;
    QPointer<BezelEval> m_eval;
};
