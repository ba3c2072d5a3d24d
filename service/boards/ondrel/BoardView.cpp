/*
 * Copies the board into a BoardView for its windows and wraps Ondrel-driver jobs as board-handle
 * jobs that take the base DevDriver.
 */
#include "service/boards/ondrel/BoardView.h"

#include "service/boards/ondrel/ControlScripts.h"
#include "service/boards/ondrel/Driver.h"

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
    // A driver without an evaluator gives a view with hasEval false and zero counts.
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

DevBoardHandle::Job ondrelJob(std::function<void(Driver &)> job)
{
    // The driver is cast without a check, so the wrapped job must be posted only to an Ondrel
    // board's handle.
    return [job = std::move(job)](DevDriver &driver) { job(static_cast<Driver &>(driver)); };
}

} // namespace DevOndrel_v1_00
