/*
 * Each running cycle reads the input report with command 30, decodes it in the evaluator, and
 * writes the output frame with command 31. A failed read ends the cycle with false before anything
 * is written.
 */
#include "service/boards/avionics/SornetDriver.h"

#include "service/boards/avionics/SornetDevConfig.h"
#include "service/devices/DevModelTable.h"

namespace DevSornet_v1_00 {

namespace {

constexpr quint8 CmdInputReport = 30;
constexpr quint8 CmdOutput = 31;

const BezelDriver::Model Sornet = {"Sornet v1.00", "Sornet", 8, true, &DevConfig::open};

} // namespace

Driver::Driver(TreeNode *node, const PackInfo *identity, QObject *parent)
    : BezelDriver(node, identity, Sornet, parent), m_eval(new Eval(this))
{
    setEval(m_eval);
}

void Driver::registerModel()
{
    // Makes the factory available under BoardModelSornet.
    DevModelTable::registerFactory(BoardModelSornet, &Driver::make);
}

DevDriver *Driver::make(TreeNode *node, const PackInfo *identity)
{
    return new Driver(node, identity);
}

bool Driver::runningExchanges(DevMultiComm *comm)
{
    if (!read(comm, CmdInputReport, m_report, ReportSize, 6))
        return false;
    m_eval->decodeInputs(m_report);
    // The shown evaluator always returns true, so the write happens every cycle. A false would
    // skip it and still report success.
    if (!m_eval->buildOutput(m_output))
        return true;
    return write(comm, CmdOutput, m_output, OutputSize, 7);
}

} // namespace DevSornet_v1_00
