/*
 * Dravel bezel driver. It registers its factory under the board model. On each running cycle it
 * reads the input report with command 30 and passes it to its evaluator for decoding.
 */
#include "service/boards/avionics/DravelDriver.h"

#include "service/boards/avionics/DravelDevConfig.h"
#include "service/devices/DevModelTable.h"

namespace DevDravel_v1_00 {

namespace {

constexpr quint8 CmdInputReport = 30;

const BezelDriver::Model Dravel = {"Dravel v1.00", "Dravel", 7, true, &DevConfig::open};

} // namespace

Driver::Driver(TreeNode *node, const PackInfo *identity, QObject *parent)
    : BezelDriver(node, identity, Dravel, parent), m_eval(new Eval(this))
{
    // The evaluator is created with this driver as its parent.
    setEval(m_eval);
}

void Driver::registerModel()
{
    DevModelTable::registerFactory(BoardModelDravel, &Driver::make);
}

DevDriver *Driver::make(TreeNode *node, const PackInfo *identity)
{
    return new Driver(node, identity);
}

bool Driver::runningExchanges(DevMultiComm *comm)
{
    // A failed read returns false before decodeInputs, so no events come from that cycle.
    if (!read(comm, CmdInputReport, m_report, ReportSize, 6))
        return false;
    m_eval->decodeInputs(m_report);
    return true;
}

} // namespace DevDravel_v1_00
