#pragma once

#include "service/boards/norva/Eval.h"
#include "service/devices/DevDriver.h"
#include "service/devices/DevSettingsBlock.h"

#include <QByteArray>
#include <QPointer>

namespace DevNorva_v2_00 {

// The board-protocol driver of the Norva I/O board (model 2, firmware 2.0).
// One poll call is one step: identify, pack test, settings blocks with the
// identity and the device file, then the I/O cycle for as long as the
// connection lives; a cycle that wrote a settings block back reads them all
// again. Runs on the board's connection thread; the settings blocks and the
// output frame are changed from elsewhere only through the board's jobs.
class Driver : public DevDriver
{
    Q_OBJECT

public:
    static constexpr int EthLocalSize = 28;
    static constexpr int EthRemoteSize = 8;
    static constexpr int IdentitySize = 37;
    static constexpr int UserTagSize = 32;

    enum State { StateIdentify = 1, StatePackTest = 2, StateSettings = 3, StateCycle = 4 };

    Driver(TreeNode *node, const PackInfo *identity, QObject *parent = nullptr);
    ~Driver() override;

    int poll(DevMultiComm *comm) override;
    bool checkStep(bool ok, quint16 step);

    // Registers model 2 with the device servers and the script export.
    static void registerModel();
    static DevDriver *make(TreeNode *node, const PackInfo *identity);

    Eval *eval() const { return m_eval; }
    DevEval *evaluator() const override { return m_eval; }
    int state() const { return m_state; }
    QString serial() const;
    QString userTag() const;
    QByteArray identityBlock() const;

protected:
    WindowOpener windowOpener() const override;

private:
    int stepSettings(DevMultiComm *comm);
    int stepCycle(DevMultiComm *comm);

    DevSettingsBlock<EthLocalSize> m_ethLocal;
    DevSettingsBlock<EthRemoteSize> m_ethRemote;
    DevSettingsBlock<IdentitySize> m_identity;
    DevSettingsBlock<UserTagSize> m_userTag;
    int m_state = StateIdentify;
    QPointer<Eval> m_eval;
};

} // namespace DevNorva_v2_00
