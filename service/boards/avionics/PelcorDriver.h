#pragma once

#include "service/boards/avionics/BezelDriver.h"
#include "service/boards/avionics/PelcorEval.h"

namespace DevPelcor_v1_00 {

// The board-protocol driver of the Pelcor bezel (model 6).
class Driver : public BezelDriver
{
    Q_OBJECT

public:
    Driver(TreeNode *node, const PackInfo *identity, QObject *parent = nullptr);

    static void registerModel();
    static DevDriver *make(TreeNode *node, const PackInfo *identity);

    Eval *eval() const { return m_eval; }
    // The frame the board last took (command 30).
    QByteArray outputFrame() const { return QByteArray(reinterpret_cast<const char *>(m_frame), FrameSize); }

protected:
    bool runningExchanges(DevMultiComm *comm) override;

private:
    Eval *m_eval;
    quint8 m_frame[FrameSize] = {};
    quint8 m_report[ReportSize] = {};
};

} // namespace DevPelcor_v1_00
