#pragma once

#include "service/devices/DevDriver.h"
#include "tests/boards/probe/Eval.h"

#include <QPointer>

#include <atomic>

namespace DevProbe_v1_00 {

// The board-protocol driver of the Probe (test model 101, firmware 1.0): the
// presence, the device information block (its serial names the device file),
// then the cycle of its evaluator's kinds for as long as the connection lives.
class Driver : public DevDriver
{
    Q_OBJECT

public:
    static constexpr quint16 ModelId = 101;
    static constexpr int InfoSize = 36;

    Driver(TreeNode *node, const PackInfo *identity, QObject *parent = nullptr);
    ~Driver() override;

    int poll(DevMultiComm *comm) override;
    DevEval *evaluator() const override { return m_eval; }
    Eval *eval() const { return m_eval; }
    QString serial() const;

    // Registers the model with the device servers and the script export.
    static void registerModel();

    // The last tree-row action and the thread it ran on, for the tests.
    static std::atomic<int> lastAction;
    static std::atomic<Qt::HANDLE> lastActionThread;

protected slots:
    void slotAction(quint8 action) override;

private:
    enum State { StateIdentify, StateInfo, StateCycle };

    bool checkStep(bool ok, int step) { return stepCheck(ok, step, m_eval); }

    QPointer<Eval> m_eval;
    State m_state = StateIdentify;
    char m_info[InfoSize] = {};
};

} // namespace DevProbe_v1_00
