#pragma once

// What the board-window tests share: the device servers of this process with
// their tree rows recorded, an emulated board in its own process (boardemu)
// connecting to them, the board's handle once it is attached, and the shown
// windows of a class. Header-only; the test links veboardtestsupport.
#include "service/devices/TreeRecorder.h"
#include "support/BoardTestSupport.h"

#include "service/core/TreeNode.h"
#include "service/devices/DevBoardHandle.h"
#include "service/devices/DevServerNetTcp.h"
#include "service/devices/Devices.h"

#include <QApplication>
#include <QList>
#include <QStringList>
#include <QTest>
#include <QWidget>

#include <memory>

class BoardWindowRig
{
public:
    // Starts the servers and boardemu with `args` (--model, --serial...),
    // connecting to the TCP server; it reconnects 100 ms after a drop.
    bool start(const QStringList &args)
    {
        BoardTest::useLoopbackServers();
        tree = std::make_unique<TreeRecorder>();
        root = std::make_unique<TreeNode>(nullptr);
        devices = std::make_unique<Devices>(QStringLiteral("Velmora/Services"), root.get());
        devices->start();
        return startAnother(board, args);
    }

    // One more board, in `program` (the caller's, which it ends), on the same servers.
    bool startAnother(BoardTest::BoardProgram &program, const QStringList &args) const
    {
        return program.start(args + QStringList{QStringLiteral("--port"),
                                                QString::number(devices->tcpServer()->listenPort()),
                                                QStringLiteral("--reconnect"), QStringLiteral("100")});
    }

    void stop()
    {
        board.process().terminate();
        if (devices)
            devices->stop();
        devices.reset();
        root.reset();
        tree.reset();
    }

    QString send(const QStringList &command) const { return board.send(command); }

    // The row of the board named `name` (any board when empty) once the board
    // is attached; null after 15 s.
    TreeNode *row(const QString &name = {}) const
    {
        TreeNode *open = nullptr;
        (void)QTest::qWaitFor([&] {
            for (TreeNode *r : tree->children(devices->tcpServer()->node()))
                if (DevBoardHandle *h = DevBoardHandle::of(r); h && h->isOpen() && (name.isEmpty() || h->name() == name))
                    open = r;
            return open != nullptr;
        }, 15000);
        return open;
    }

    // The handle of that row.
    DevBoardHandle *handle(const QString &name = {}) const
    {
        TreeNode *r = row(name);
        return r ? DevBoardHandle::of(r) : nullptr;
    }

    // Waits until the board's thread has answered every job posted to it
    // before (a window's reads among them) and the answers reached this
    // thread; false when it did not within 15 s.
    static bool settle(DevBoardHandle *handle)
    {
        auto answered = std::make_shared<bool>(false);
        if (!handle || !handle->request<int>([](DevDriver &) { return 0; }, handle,
                                             [answered](const int &) { *answered = true; }))
            return false;
        return QTest::qWaitFor([answered] { return *answered; }, 15000);
    }

    template <typename Window> static QList<Window *> shownWindows()
    {
        QList<Window *> shown;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *window = qobject_cast<Window *>(w); window && window->isVisible())
                shown.append(window);
        return shown;
    }

    // The row's action as the tree sends it, and the window it shows.
    template <typename Window> Window *openWindow(quint8 action, const QString &name = {}) const
    {
        TreeNode *r = row(name);
        if (!r)
            return nullptr;
        emit r->signalAction(action);
        (void)QTest::qWaitFor([] { return !shownWindows<Window>().isEmpty(); }, 15000);
        return shownWindows<Window>().value(0);
    }

    template <typename Window> static void closeWindows()
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<Window *>(w))
                w->close();
    }

    std::unique_ptr<TreeRecorder> tree;
    std::unique_ptr<TreeNode> root;
    std::unique_ptr<Devices> devices;
    BoardTest::BoardProgram board;
};
