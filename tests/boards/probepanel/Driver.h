#pragma once

#include "service/devices/DevDriver.h"
#include "tests/boards/probepanel/Eval.h"

#include <QPointer>

namespace DevProbePanel_v1_00 {

// The board-protocol driver of the ProbePanel (test model 102, firmware 1.0):
// the presence, the device information block, then on every step its output
// frame (command 31, when the evaluator says so) and its input report
// (command 30).
class Driver : public DevDriver
{
    Q_OBJECT

public:
    static constexpr quint16 ModelId = 102;
    static constexpr int InfoSize = 36;

    Driver(TreeNode *node, const PackInfo *identity, QObject *parent = nullptr);
    ~Driver() override;

    int poll(DevMultiComm *comm) override;
    DevEval *evaluator() const override { return m_eval; }
    Eval *eval() const { return m_eval; }

    static void registerModel();

private:
    enum State { StateIdentify, StateInfo, StateRunning };

    bool checkStep(bool ok, int step) { return stepCheck(ok, step, m_eval); }

    QPointer<Eval> m_eval;
    State m_state = StateIdentify;
    char m_info[InfoSize] = {};
    quint8 m_output[Eval::FrameSize] = {};
    quint8 m_report[Eval::ReportSize] = {};
};

} // namespace DevProbePanel_v1_00
