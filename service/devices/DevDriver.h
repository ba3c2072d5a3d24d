#pragma once

#include "common/PackInfo.h"
#include "service/core/MonitorProbe.h"
#include "service/devices/DevClock.h"
#include "service/devices/DevJobQueue.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <initializer_list>
#include <memory>

class Config;
class DevBoardHandle;
class DevEval;
class DevMultiComm;
class DevSettingsBytes;
class Logger;
class TreeNode;

// The base of every board model's driver: one identified board for as long as
// its connection lasts. Used on the connection's thread only; other threads
// reach it through its job queue.
class DevDriver : public QObject
{
    Q_OBJECT

public:
    enum PollResult { PollNothing = 0, PollDone = 1, PollNoChange = 2, PollFailed = 3, PollClosed = 4 };

    static constexpr int PackTestSize = 58;
    static constexpr int PackTestPattern = 3;   // first pattern byte in the block
    static constexpr quint8 PresenceAnswer = 0x55;

    DevDriver(TreeNode *node, const PackInfo *identity, QObject *parent = nullptr);
    ~DevDriver() override;

    virtual int poll(DevMultiComm *comm);
    // The model's evaluator, whose view the board handle passes to windows.
    virtual DevEval *evaluator() const { return nullptr; }
    // A tree row's action, on the board's thread (the board handle posts it).
    void action(quint8 value) { slotAction(value); }
    // The handle a window of this board is given; it lives on the GUI thread
    // while the driver lives (a model opens its window there through it).
    DevBoardHandle *boardHandle() const { return m_handle; }
    void setBoardHandle(DevBoardHandle *handle) { m_handle = handle; }

    // Opens a model's window on a page, or raises its open one there; called
    // on the GUI thread with the board's handle.
    using WindowOpener = std::function<void(DevBoardHandle *handle, quint8 page)>;

    bool identify(DevMultiComm *comm);
    bool packTest(DevMultiComm *comm);
    bool isPackTestEnabled() const { return (m_packTest[0] & 0x01) != 0; }
    bool isOnlyPackTest() const { return (m_packTest[0] & 0x02) != 0; }

    void updateMonitoring(DevMultiComm *comm);

    // The board's settings blocks as last read; empty where the model keeps
    // none. A window's save replaces one and marks it, and the model's next
    // steps write it back (writeBack). Board's thread only.
    QByteArray ethLocalBlock() const;
    QByteArray ethRemoteBlock() const;
    QByteArray userTagBlock() const;
    void setEthLocalBlock(const QByteArray &block);
    void setEthRemoteBlock(const QByteArray &block);
    void setUserTagBlock(const QByteArray &block);
    // The same blocks by kind, for the windows' settings pages.
    enum SettingsBlockKind { SettingsEthLocal, SettingsEthRemote, SettingsUserTag, SettingsRs485 };
    static constexpr int SettingsBlockKinds = SettingsRs485 + 1;
    QByteArray settingsBlock(SettingsBlockKind which) const;
    void setSettingsBlock(SettingsBlockKind which, const QByteArray &block);
    // False until the board gave the block or a window saved it: before, it
    // holds only zeros, which no window may show or send back.
    bool isSettingsBlockKnown(SettingsBlockKind which) const;

    void setStatusOk();
    void setStatusNoChange();
    void setStatusFailure();
    void setStatusClosed();

    void suspend();
    bool isSuspended();

    QString getName() const { return name; }
    const PackInfo &getIdentity() const { return identity; }
    QString getConfigFileName() const { return configFileName; }
    QString getDevicesFolder() const { return devicesFolder; }
    // Folder and file joined, or empty while the board has no settings file.
    QString configFilePath() const;
    int getFailures() const { return failures; }
    int getIoBytes() const { return ioBytes; }
    quint8 getBusAddress() const { return busAddress; }
    void setBusAddress(quint8 address) { busAddress = address; }

    // Shared with whoever sends work to this board; closed when the driver ends.
    std::shared_ptr<DevJobQueue> jobQueue() const { return m_jobs; }
    // Runs the queued jobs; the connection calls it before every poll step.
    int runJobs();

    // The connection's stop request, for the model's own waits (set by the connection).
    void setStopFlag(const std::atomic<quint8> *flag) { m_stop = flag; }
    bool stopRequested() const { return m_stop && m_stop->load() != 0; }

    // Runs `job` on the GUI thread and waits for it (the closing of a model's
    // windows before the driver is deleted). While a stop is in progress the GUI
    // thread may itself be waiting for this board's thread: the job then stays
    // queued, runs later, and the call gives false at once.
    bool runOnGuiThread(std::function<void()> job);
    // Sleeps in short slices that a stop request cuts short.
    void pause(int msecs) const { sleepUnlessStopped(msecs, m_stop); }
    static void sleepUnlessStopped(int msecs, const std::atomic<quint8> *stop);

    // The serial text as it may appear in a file name: only [A-Za-z0-9._-] kept,
    // every other character "_"; empty for "." and "..", which are refused.
    static QString fileSafeSerial(const QString &serial);
    // A fixed-size text field of a board block: up to the first NUL or the end.
    static QString fieldText(const char *field, int size);
    // The texts of the 36-byte identity block of the bezels, the Torvane and
    // the gauge boards: UUID, firmware date and serial, in fixed fields.
    static constexpr int DeviceInfoSize = 36;
    enum DeviceInfoText { InfoUuid, InfoFirmwareDate, InfoSerial };
    static QString deviceInfoText(const quint8 *block, DeviceInfoText which);

protected slots:
    // A tree row's action: the model's window (windowOpener) on the action's
    // page, made or raised on the GUI thread where there is one.
    virtual void slotAction(quint8 action);
    void slotNodeTag(const QString &value);

protected:
    // The model's window for a row's action, asked on the board's thread at
    // each action (so it may carry what the window shows, read there); empty
    // for a model without one.
    virtual WindowOpener windowOpener() const { return {}; }
    // Names the model's settings blocks for the accessors above, once, in its
    // constructor; null for a block the model does not keep.
    void keepSettingsBlocks(DevSettingsBytes *ethLocal, DevSettingsBytes *ethRemote, DevSettingsBytes *userTag,
                            DevSettingsBytes *rs485 = nullptr);
    // Turns on the tree row's config, edit and info actions; `locked`: the
    // row's padlock flag.
    void offerRowActions(bool locked);
    // The start of every poll step: the monitoring figures, and the comm
    // counting its bytes into this board's. `commSizes` false: the monitoring
    // block's largest frame sizes are the model's to set, not the comm's.
    void beginPoll(DevMultiComm *comm, bool commSizes = true);
    // The common check of every exchange of a poll step: pause and count on
    // success; on failure log "<name> at:<step>", tell the evaluator and count.
    bool stepCheck(bool ok, int step, DevEval *eval);
    // The first two states of every model: identify (1), then the pack test (2)
    // when it is enabled, then `next`; the pack test again while it is the only
    // test. One step per call, its result as poll gives it.
    int pollIdentify(DevMultiComm *comm, int &state, int next, DevEval *eval);
    // A model's poll step by its state, after beginPoll: identify (1) and the
    // pack test (2) as pollIdentify gives them, then `next`; from state 3 on,
    // the model's own steps, one a state in their order; PollNothing for a
    // state outside them.
    template <typename Model>
    int pollStates(Model *model, DevMultiComm *comm, int &state, int next, DevEval *eval,
                   std::initializer_list<int (Model::*)(DevMultiComm *)> steps, bool commSizes = true)
    {
        constexpr int FirstModelState = 3;
        beginPoll(comm, commSizes);
        if (state > 0 && state < FirstModelState)
            return pollIdentify(comm, state, next, eval);
        const int at = state - FirstModelState;
        if (at < 0 || at >= int(steps.size()))
            return PollNothing;
        return (model->*steps.begin()[at])(comm);
    }
    // One read or write of a block of `size` bytes, checked as `step`.
    bool readChecked(DevMultiComm *comm, quint8 command, void *block, int size, int step, DevEval *eval);
    bool writeChecked(DevMultiComm *comm, quint8 command, const void *block, int size, int step, DevEval *eval);
    // A settings block read from the board, checked as `step`: a block saved
    // and not yet written keeps the saved bytes, which are newer than the board's.
    bool readSettings(DevMultiComm *comm, quint8 command, DevSettingsBytes &block, int step, DevEval *eval);
    // A settings block to write back when marked. Its mark goes once the board
    // took it; a block the board refused stays marked for the next steps, at no
    // cost to the connection, and its WriteBackTries-th failed write drops it
    // with one ERROR line saying why. A write that got no reply (or a broken
    // one) is a failed step as any exchange's. A block the board does not
    // carry (`present` false) only loses its mark.
    static constexpr int WriteBackTries = 3;
    struct WriteBack
    {
        DevSettingsBytes &block;
        quint8 command;
        int step;
        bool present = true;
    };
    // The marked blocks in order; the number written, or -1 at the first
    // failed step (a refused block is passed over until its last try).
    int writeBack(DevMultiComm *comm, std::initializer_list<WriteBack> blocks, DevEval *eval);
    // Names the board's settings file "<name>_<serial>.json" inside the devices
    // folder; false, and no file, when the serial cannot name a file safely.
    bool setConfigFile(const QString &serial);
    // The end of a model's settings step: the row and the evaluator show the
    // board's tag, the evaluator takes the settings file named by the serial
    // (or keeps its own when the serial names none), loads its scripts and
    // runs the device-events attach.
    void attach(DevEval *eval, const QString &tag, const QString &serial);
    // Registers the monitoring probe as a board driver on the comm's link.
    void registerMonitor(DevMultiComm *comm, const QString &word, const QString &version, const QString &serial,
                         const QString &tag);

    QString name;
    Config *config;
    Logger *logger;
    TreeNode *node;
    QString devicesFolder;
    QString configFileName;
    DevTimer monitorTimer;
    bool suspended = false;
    DevTimer suspendTimer;
    int exchanges = 0;
    int failures = 0;
    int ioBytes = 0;
    qint64 activeMsecs = 0;
    quint8 busAddress = 0;
    quint16 eventsMsecs = 1;
    MonitorProbe monitor;
    quint8 presence = 0;
    PackInfo identity;
    quint8 m_packTest[PackTestSize] = {};
    quint8 packTestPass = 0;

private:
    std::shared_ptr<DevJobQueue> m_jobs;
    const std::atomic<quint8> *m_stop = nullptr;
    DevBoardHandle *m_handle = nullptr;
    DevSettingsBytes *m_ethLocal = nullptr;
    DevSettingsBytes *m_ethRemote = nullptr;
    DevSettingsBytes *m_userTag = nullptr;
    DevSettingsBytes *m_rs485 = nullptr;
    QString m_serial;   // as the board gave it, for log lines

    // The failure side of stepCheck, without its line.
    void stepFailed(DevEval *eval);
    enum BlockWrite { BlockTaken, BlockRefused, BlockFailed };
    BlockWrite writeBlock(DevMultiComm *comm, const WriteBack &b, DevEval *eval);
    // The block's name in log lines.
    QString blockName(const DevSettingsBytes &block, quint8 command) const;
    // Gives a block up after its last try; `why`: the comm's failure.
    void dropBlock(DevSettingsBytes &block, quint8 command, int why);
};
