/*
 * The Sornet driver holds its evaluator and the report and output buffers, which are zeroed at
 * start and reused on every exchange cycle.
 */
#pragma once

#include "service/boards/avionics/BezelDriver.h"
#include "service/boards/avionics/SornetEval.h"

namespace DevSornet_v1_00 {

// The board-protocol driver of the Sornet bezel (model 8).
class Driver : public BezelDriver
{
    Q_OBJECT

public:
    Driver(TreeNode *node, const PackInfo *identity, QObject *parent = nullptr);

    static void registerModel();
    static DevDriver *make(TreeNode *node, const PackInfo *identity);

    Eval *eval() const { return m_eval; }

protected:
    bool runningExchanges(DevMultiComm *comm) override;

private:
    // Created with this driver as parent.
    Eval *m_eval;
    quint8 m_report[ReportSize] = {};
    quint8 m_output[OutputSize] = {};
};

} // namespace DevSornet_v1_00
