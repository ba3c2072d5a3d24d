#pragma once

#include "service/boards/radio_gauges/torvane/Eval.h"
#include "service/devices/DevDriver.h"
#include "service/devices/DevSettingsBlock.h"

#include <QByteArray>
#include <QPointer>

namespace DevTorvane_v4_00 {

// The board-protocol driver of the Torvane radio panel (model 1, firmware
// 4.0). One poll call is one step: identify, pack test, the four settings
// blocks with the device file, then the cycle: the display and panel frames
// when they must go out, the input report, and the settings blocks a window
// changed (after which the blocks are read again). Runs on the board's
// connection thread; the blocks are changed from elsewhere only through jobs.
class Driver : public DevDriver
{
    Q_OBJECT

public:
    static constexpr int EthLocalSize = 28;
    static constexpr int EthRemoteSize = 8;
    static constexpr int UserTagSize = 32;

    enum State { StateIdentify = 1, StatePackTest = 2, StateSettings = 3, StateRunning = 4 };

    Driver(TreeNode *node, const PackInfo *identity, QObject *parent = nullptr);
    ~Driver() override;

    int poll(DevMultiComm *comm) override;
    DevEval *evaluator() const override;
    bool checkStep(bool ok, quint16 step);

    // Registers model 1 with the device servers and the script export.
    static void registerModel();
    static DevDriver *make(TreeNode *node, const PackInfo *identity);

    Eval *eval() const { return m_eval; }
    int state() const { return m_state; }
    QString uuid() const;
    QString firmwareDate() const;
    QString serial() const;
    QString userTag() const;

protected:
    WindowOpener windowOpener() const override;

private:
    int stepSettings(DevMultiComm *comm);
    int stepRunning(DevMultiComm *comm);

    DevSettingsBlock<EthLocalSize> m_ethLocal;
    DevSettingsBlock<EthRemoteSize> m_ethRemote;
    DevSettingsBlock<DeviceInfoSize> m_identity;
    DevSettingsBlock<UserTagSize> m_userTag;
    quint8 m_lastDisplay[DisplayFrameSize] = {};
    quint8 m_lastPanel[PanelFrameSize] = {};
    quint8 m_report[ReportSize] = {};
    int m_state = StateIdentify;
    QPointer<Eval> m_eval;
};

} // namespace DevTorvane_v4_00
