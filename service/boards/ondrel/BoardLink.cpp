/*
 * Builds the snapshot windows open with and the link through which they reach the board.
 * BoardView::of copies, on the board's thread, the driver's name and settings blocks and, with an
 * evaluator, its control counts, block counts and event script. DriverLink forwards the
 * evaluator's reports as its own signals and posts jobs to the driver's job queue.
 */
#include "service/boards/ondrel/BoardLink.h"

#include "service/boards/ondrel/ControlScripts.h"
#include "service/boards/ondrel/Driver.h"
#include "service/devices/DevJobQueue.h"

namespace DevOndrel_v1_00 {

BoardView BoardView::of(const Driver &driver)
{
    BoardView view;
    view.name = driver.getName();
    view.identity = driver.identityBlock();
    view.userTag = driver.userTagBlock();
    view.ethLocal = driver.ethLocalBlock();
    view.ethRemote = driver.ethRemoteBlock();
    const Eval *eval = driver.eval();
    // Without an evaluator hasEval stays false and all counts stay zero.
    if (!eval)
        return view;
    view.hasEval = true;
    for (ControlKind kind : ControlScripts::Kinds)
        view.counts[kind] = eval->count(kind);
    view.userTagCount = eval->userTagCount();
    view.ethLocalCount = eval->ethLocalCount();
    view.ethRemoteCount = eval->ethRemoteCount();
    view.eventScript = eval->getEventScript();
    return view;
}

DriverLink::DriverLink(Driver *driver) : m_driver(driver), m_queue(driver->jobQueue())
{
    Eval *e = driver->eval();
    // Without an evaluator the link only posts jobs and forwards no reports.
    if (!e)
        return;
    // The view value is split into status, read and write for the link's signal.
    connect(e, &DevEval::signalViewValue, this, [this](qint32 kind, quint16 index, const DevViewValue &v) {
        emit signalViewValue(kind, index, v.status, v.read, v.write);
    });
    connect(e, &DevEval::signalViewText, this, &BoardLink::signalViewText);
    connect(e, &DevChannelEval::signalDataReadWrite, this, &BoardLink::signalDataReadWrite);
    connect(e, &DevEval::signalScriptResult, this, &BoardLink::signalScriptResult);
    connect(e, &DevEval::signalScriptDebug, this, &BoardLink::signalScriptDebug);
}

bool DriverLink::post(Job job)
{
    // The queue is the driver's own and is closed when the driver ends, so a
    // job that runs finds its driver alive.
    Driver *driver = m_driver;
    // With no queue post returns false and the job is dropped.
    return m_queue && m_queue->post([driver, job = std::move(job)] { job(*driver); });
}

} // namespace DevOndrel_v1_00
