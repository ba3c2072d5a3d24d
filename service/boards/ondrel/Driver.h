#pragma once

#include "service/boards/ondrel/BoardView.h"
#include "service/boards/ondrel/Eval.h"
#include "service/devices/DevDriver.h"
#include "service/devices/DevSettingsBlock.h"

#include <QByteArray>
#include <QPointer>

namespace DevOndrel_v1_00 {

// The board-protocol driver of the user-configurable Ondrel board (model 5,
// firmware 1.x and 2.x). One poll call is one step: identify, pack test,
// resource list and settings blocks, identity and device file, then the I/O
// cycle for as long as the connection lives. Runs on the board's connection
// thread; the settings blocks are changed from elsewhere only through jobs.
class Driver : public DevDriver
{
    Q_OBJECT

public:
    static constexpr int IdentitySize = 58;
    static constexpr int UserTagSize = 58;
    static constexpr int EthLocalSize = 28;
    static constexpr int EthRemoteSize = 7;

    enum State { StateIdentify = 1, StatePackTest = 2, StateIdentity = 3, StateResources = 4, StateCycle = 5 };

    Driver(TreeNode *node, const PackInfo *identity, QObject *parent = nullptr);
    ~Driver() override;

    int poll(DevMultiComm *comm) override;
    bool checkStep(bool ok, quint16 step);

    // Registers model 5 with the device servers and the script export.
    static void registerModel();
    static DevDriver *make(TreeNode *node, const PackInfo *identity);

    Eval *eval() const { return m_eval; }
    DevEval *evaluator() const override { return m_eval; }
    int state() const { return m_state; }
    QString serial() const;
    QString userTag() const;
    QByteArray identityBlock() const { return QByteArray(reinterpret_cast<const char *>(m_identity), IdentitySize); }

    // Preset resource folder of the factory boards.
    static QString presetFolder();

protected:
    WindowOpener windowOpener() const override;

private:
    int stepResources(DevMultiComm *comm);
    int stepIdentity(DevMultiComm *comm);
    int stepCycle(DevMultiComm *comm);
    void copyPreset();

    quint8 m_identity[IdentitySize] = {};
    quint8 m_descriptor[Eval::DescriptorSize] = {};
    DevSettingsBlock<UserTagSize> m_userTag;
    DevSettingsBlock<EthLocalSize> m_ethLocal;
    DevSettingsBlock<EthRemoteSize> m_ethRemote;
    int m_state = StateIdentify;
    QPointer<Eval> m_eval;
};

} // namespace DevOndrel_v1_00
