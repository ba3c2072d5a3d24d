#pragma once

// The one-unit bezel windows (Dravel, Sornet) in the gallery: the emulated
// bezel joins the running service, its row's action opens the window, a key is
// held and a knob turned on the board so the markers show, and every tab is shot.
#include "gallery/Gallery.h"
#include "support/BoardTestSupport.h"

#include "common/Config.h"
#include "service/devices/DevBoardHandle.h"

#include <QLabel>
#include <QTabWidget>

namespace BezelUnitShots {

struct Board
{
    QString model;       // boardemu's model name
    QString row;         // the tree row's name
    QString serial;
    QStringList key;     // a key to hold: byte, bit
    QStringList knob;    // a knob to turn: byte, steps
};

template <typename Window>
void shoot(GalleryShots &shots, const QString &name, const Board &board)
{
    if (!shots.mainWindow())
        return;
    BoardTest::BoardProgram program;
    const int port = Config::instance()->getInt(QStringLiteral("DevServerNetTcp.BindPort"), 0);
    if (!program.start({QStringLiteral("--model"), board.model, QStringLiteral("--serial"), board.serial,
                        QStringLiteral("--port"), QString::number(port)})) {
        shots.fail(name + QStringLiteral(": the emulated board did not start"));
        return;
    }
    DevBoardHandle *handle = shots.boardHandle(board.row);
    if (!handle) {
        shots.fail(name + QStringLiteral(": the board's row did not appear"));
        return;
    }
    handle->slotAction(1);
    shots.waitFor([] { return GalleryShots::shownWindow<Window>() != nullptr; });
    Window *window = GalleryShots::shownWindow<Window>();
    if (!window) {
        shots.fail(name + QStringLiteral(": the window did not open"));
        return;
    }
    auto *serial = window->template findChild<QLabel *>(QStringLiteral("lbDeviceSerial"));
    shots.waitFor([&] { return serial && serial->text() == board.serial; }, 5000);
    program.send(QStringList{QStringLiteral("key")} + board.key + QStringList{QStringLiteral("1")});
    program.send(QStringList{QStringLiteral("knob")} + board.knob);
    shots.waitFor([&] { return window->pushCount(0) > 0 && window->encoderSum(1) != 0; }, 5000);
    shots.shootTabs(window, window->template findChild<QTabWidget *>(QStringLiteral("tabWidget")), name, true);
    window->close();
    program.process().terminate();
}

} // namespace BezelUnitShots
