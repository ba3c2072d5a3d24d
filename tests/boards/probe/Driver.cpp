#include "tests/boards/probe/Driver.h"

#include "service/core/TreeNode.h"
#include "service/devices/DevModelTable.h"
#include "service/devices/DevMultiComm.h"

#include <QThread>

namespace DevProbe_v1_00 {

namespace {

constexpr quint8 CmdInfo = 25;
constexpr int SerialOffset = 24;
constexpr int SerialChars = 12;

DevDriver *make(TreeNode *node, const PackInfo *identity)
{
    return new Driver(node, identity);
}

} // namespace

std::atomic<int> Driver::lastAction{-1};
std::atomic<Qt::HANDLE> Driver::lastActionThread{nullptr};

Driver::Driver(TreeNode *node, const PackInfo *identity, QObject *parent) : DevDriver(node, identity, parent)
{
    name = QStringLiteral("Probe v1.00");
    if (node) {   // the row's three actions are offered, as a real model's are
        node->configFlag = 1;
        node->editFlag = 1;
        node->infoFlag = 1;
    }
    m_eval = new Eval(this);
    connect(m_eval, &DevEval::signalNodeTag, this, &Driver::slotNodeTag);
}

Driver::~Driver()
{
    if (m_eval)
        m_eval->onDeviceDetach();
}

void Driver::registerModel()
{
    DevModelTable::registerModel({ModelId, {{1, 0}, {0, 0}}, 1, 1, 1, 1, 0}, &make);
    DevEval::registerExport(QStringLiteral("Probe v1.00"), []() -> DevEval * { return new Eval(); });
}

void Driver::slotAction(quint8 action)
{
    lastActionThread = QThread::currentThreadId();
    lastAction = action;
}

QString Driver::serial() const
{
    return fieldText(m_info + SerialOffset, SerialChars);
}

int Driver::poll(DevMultiComm *comm)
{
    beginPoll(comm);
    switch (m_state) {
    case StateIdentify:
        if (!checkStep(identify(comm), 0))
            return PollFailed;
        m_state = StateInfo;
        return PollDone;
    case StateInfo:
        if (!checkStep(comm && comm->read(CmdInfo, m_info, InfoSize), 1))
            return PollFailed;
        if (setConfigFile(serial()))
            m_eval->setConfigPath(configFilePath());
        m_eval->loadScripts();
        m_eval->onDeviceAttach();
        registerMonitor(comm, QStringLiteral("Probe"), QStringLiteral("1.00"), serial(), QString());
        m_state = StateCycle;
        return PollDone;
    case StateCycle:
        m_eval->onDeviceRunning();
        return m_eval->exchange(comm, [this](bool ok, int step) { return checkStep(ok, step); }) ? PollDone
                                                                                                  : PollFailed;
    }
    return PollNothing;
}

} // namespace DevProbe_v1_00
