// The Norva board window, opened by its tree row's action on an emulated
// Norva that joins the running service: every outer tab and every control page.
#include "gallery/Gallery.h"
#include "support/BoardTestSupport.h"

#include "common/Config.h"
#include "service/boards/norva/DevConfig.h"
#include "service/devices/DevBoardHandle.h"

#include "ui_DevConfig.h"

VE_GALLERY_WINDOW(DevNorva_v2_00_DevConfig)
{
    if (!shots.mainWindow())
        return;
    static BoardTest::BoardProgram board;
    const int port = Config::instance()->getInt(QStringLiteral("DevServerNetTcp.BindPort"), 0);
    if (!board.start({QStringLiteral("--model"), QStringLiteral("norva"), QStringLiteral("--serial"),
                      QStringLiteral("NV-20001"), QStringLiteral("--port"), QString::number(port)})) {
        shots.fail(QStringLiteral("DevNorva_v2_00_DevConfig: the emulated Norva did not start"));
        return;
    }
    DevBoardHandle *handle = shots.boardHandle(QStringLiteral("NORVA v2.00"));
    if (!handle) {
        shots.fail(QStringLiteral("DevNorva_v2_00_DevConfig: the Norva row did not appear"));
        return;
    }
    handle->slotAction(1);
    shots.waitFor([] { return GalleryShots::shownWindow<DevNorva_v2_00::DevConfig>() != nullptr; });
    DevNorva_v2_00::DevConfig *window = GalleryShots::shownWindow<DevNorva_v2_00::DevConfig>();
    if (!window) {
        shots.fail(QStringLiteral("DevNorva_v2_00_DevConfig: the window did not open"));
        return;
    }
    shots.waitFor([window] { return window->form()->lbDeviceSerial->text() == QLatin1String("NV-20001"); }, 5000);
    const QString name = QStringLiteral("DevNorva_v2_00_DevConfig");
    shots.shootTabs(window, window->form()->tabWidget, name, true);
    window->form()->tabWidget->setCurrentIndex(1);
    shots.shootTabs(window, window->form()->tabMain, name + QStringLiteral("-2-edit"), true);
    window->close();
    board.process().terminate();
}
