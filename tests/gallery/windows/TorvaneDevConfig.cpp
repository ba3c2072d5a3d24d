// The Torvane radio panel window, opened by its tree row's action on an
// emulated Torvane that joins the running service, with a switch on, a key
// held and a knob turned, so the markers show both colours: every page.
#include "gallery/Gallery.h"
#include "support/BoardTestSupport.h"

#include "common/Config.h"
#include "service/boards/radio_gauges/torvane/DevConfig.h"
#include "service/devices/DevBoardHandle.h"

#include "ui_DevTorvaneConfig.h"

VE_GALLERY_WINDOW(DevTorvane_v4_00_DevConfig)
{
    if (!shots.mainWindow())
        return;
    static BoardTest::BoardProgram board;
    const int port = Config::instance()->getInt(QStringLiteral("DevServerNetTcp.BindPort"), 0);
    if (!board.start({QStringLiteral("--model"), QStringLiteral("torvane"), QStringLiteral("--serial"),
                      QStringLiteral("TV-40001"), QStringLiteral("--port"), QString::number(port)})) {
        shots.fail(QStringLiteral("DevTorvane_v4_00_DevConfig: the emulated Torvane did not start"));
        return;
    }
    DevBoardHandle *handle = shots.boardHandle(QStringLiteral("Torvane v4.00"));
    if (!handle) {
        shots.fail(QStringLiteral("DevTorvane_v4_00_DevConfig: the Torvane row did not appear"));
        return;
    }
    board.send({QStringLiteral("set"), QStringLiteral("sel_pwr_com1"), QStringLiteral("1")});
    board.send({QStringLiteral("set"), QStringLiteral("push_ap_hdg"), QStringLiteral("1")});
    handle->slotAction(1);
    shots.waitFor([] { return GalleryShots::shownWindow<DevTorvane_v4_00::DevConfig>() != nullptr; });
    DevTorvane_v4_00::DevConfig *window = GalleryShots::shownWindow<DevTorvane_v4_00::DevConfig>();
    if (!window) {
        shots.fail(QStringLiteral("DevTorvane_v4_00_DevConfig: the window did not open"));
        return;
    }
    auto *ui = window->form();
    board.send({QStringLiteral("turn"), QStringLiteral("enc2in_com1"), QStringLiteral("7")});
    // All on: every display shows its eights and every lamp is lit.
    ui->btnDebuggerEnableAll->click();
    shots.waitFor([ui] {
        return ui->lbDeviceSerial->text() == QLatin1String("TV-40001") && ui->push_ap_hdg->text() == QLatin1String("1")
            && ui->enc2in_com1->text() == QLatin1String("7") && ui->led_lap_hdg->isEnabled();
    }, 10000);
    shots.shootTabs(window, ui->tabWidget, QStringLiteral("DevTorvane_v4_00_DevConfig"), true);
    window->close();
    board.process().terminate();
}
