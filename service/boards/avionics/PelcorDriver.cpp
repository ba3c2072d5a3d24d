/*
 * Pelcor bezel driver. On each running cycle it first writes an output frame with command 30 when
 * the evaluator builds one. It then reads the input report with command 31 and passes it to the
 * evaluator for decoding.
 */
#include "service/boards/avionics/PelcorDriver.h"

#include "service/boards/avionics/PelcorDevConfig.h"
#include "service/devices/DevModelTable.h"

#include <cstring>

namespace DevPelcor_v1_00 {

namespace {

constexpr quint8 CmdOutputFrame = 30;
constexpr quint8 CmdInputReport = 31;

const BezelDriver::Model Pelcor = {"Pelcor v1.00", "Pelcor", 8, false, &DevConfig::open};

} // namespace

Driver::Driver(TreeNode *node, const PackInfo *identity, QObject *parent)
    : BezelDriver(node, identity, Pelcor, parent), m_eval(new Eval(this))
{
    setEval(m_eval);
}

void Driver::registerModel()
{
    DevModelTable::registerFactory(BoardModelPelcor, &Driver::make);
}

DevDriver *Driver::make(TreeNode *node, const PackInfo *identity)
{
    return new Driver(node, identity);
}

bool Driver::runningExchanges(DevMultiComm *comm)
{
    // The frame counts as sent only once the board took it, so a refused one goes again.
    quint8 next[FrameSize];
    // The evaluator builds into a copy, so m_frame keeps the frame the board last took until a
    // write succeeds.
    std::memcpy(next, m_frame, FrameSize);
    // A false result means no frame goes out this cycle.
    if (m_eval->buildOutputFrame(next)) {
        if (!write(comm, CmdOutputFrame, next, FrameSize, 6))
            return false;
        std::memcpy(m_frame, next, FrameSize);
    }
    // The input report is read on every cycle, whether or not a frame was written.
    if (!read(comm, CmdInputReport, m_report, ReportSize, 7))
        return false;
    m_eval->decodeInputs(m_report);
    return true;
}

} // namespace DevPelcor_v1_00
