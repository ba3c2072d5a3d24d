#pragma once

// An Ondrel driver and evaluator on the caller's thread, with the resource
// list it is given, behind a board handle whose jobs run at the next turn of
// the caller's event loop (as the board's thread would run them at its next
// poll step): the windows' tests and the gallery. Header-only.

#include "service/boards/ondrel/BoardView.h"
#include "service/boards/ondrel/DevConfig.h"
#include "service/boards/ondrel/Driver.h"
#include "service/devices/DevBoardHandle.h"
#include "service/devices/DevJobQueue.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace DevOndrel_v1_00 {

struct TestBoard
{
    // Resource kinds 1 to 3 are the settings blocks, 4 to 12 the control kinds 1 to 9.
    using Resources = QList<QPair<int, int>>;

    PackInfo identity{1, 5, 1, 0};
    Driver driver{nullptr, &identity};
    DevBoardHandle handle;
    QTimer boardThread;   // runs the posted jobs, as the board's thread would
    int jobs = 0;    // how many it ran

    explicit TestBoard(const Resources &resources)
    {
        QByteArray d(Eval::DescriptorSize, '\0');
        for (int i = 0; i < resources.size() && 2 * i + 1 < d.size(); ++i) {
            d[2 * i] = char(resources[i].first);
            d[2 * i + 1] = char(resources[i].second);
        }
        driver.eval()->buildIoModel(reinterpret_cast<const quint8 *>(d.constData()));
        handle.attach(&driver);
        QObject::connect(&boardThread, &QTimer::timeout, &boardThread, [this] { jobs += driver.jobQueue()->drain(); });
        boardThread.start(0);
    }

    // The board goes: its windows are told to close.
    ~TestBoard() { handle.detach(); }

    Eval &eval() { return *driver.eval(); }

    // Runs what the windows asked of the board and hands them its answers, as
    // a user would find them before touching anything.
    void settle()
    {
        QDeadlineTimer deadline(5000);
        while (driver.jobQueue()->pending() > 0 && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::processEvents();
    }

    // A window bound as the driver binds it, showing page `action`.
    QPointer<DevConfig> open(uchar action = 1, const BoardView *view = nullptr)
    {
        const BoardView v = view ? *view : BoardView::of(driver);
        auto *w = new DevConfig;
        w->setDriver(&handle, v);
        w->setEval(v);
        w->setCurrentTab(action);
        w->show();
        settle();
        return w;
    }

    // Every kind of resource.
    static Resources everything()
    {
        return {{1, 1}, {2, 1}, {3, 1}, {4, 3}, {5, 5}, {6, 9}, {7, 3}, {8, 2}, {9, 2}, {10, 1}, {11, 2}, {12, 2}};
    }
};

} // namespace DevOndrel_v1_00
