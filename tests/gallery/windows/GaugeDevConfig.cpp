// The gauge board windows, opened by their tree rows' action on a Quelt and a
// Brimmet on the bus of an emulated Norva that joins the running service:
// every tab of each, once the script's values have arrived.
#include "gallery/Gallery.h"
#include "support/BoardTestSupport.h"

#include "common/Config.h"
#include "service/boards/radio_gauges/BrimmetConfig.h"
#include "service/boards/radio_gauges/QueltConfig.h"
#include "service/devices/DevBoardHandle.h"

#include "ui_DevBrimmet_v1_00_DevConfig.h"
#include "ui_DevQuelt_v1_00_DevConfig.h"

namespace {

// Opens the window of the row's board and shoots its tabs; false when it did not open.
template <typename Window>
bool shootGauge(GalleryShots &shots, const QString &row, const QString &serial, const QString &name)
{
    DevBoardHandle *handle = shots.boardHandle(row);
    if (!handle)
        return false;
    handle->slotAction(0);
    shots.waitFor([] { return GalleryShots::shownWindow<Window>() != nullptr; });
    Window *window = GalleryShots::shownWindow<Window>();
    if (!window)
        return false;
    shots.waitFor([window, &serial] { return window->form()->lbDeviceSerial->text() == serial; });
    shots.shootTabs(window, window->form()->tabWidget, name, true);
    window->close();
    return true;
}

} // namespace

VE_GALLERY_WINDOW(GaugeDevConfig)
{
    if (!shots.mainWindow())
        return;
    static BoardTest::BoardProgram board;
    const int port = Config::instance()->getInt(QStringLiteral("DevServerNetTcp.BindPort"), 0);
    if (!board.start({QStringLiteral("--model"), QStringLiteral("norva"), QStringLiteral("--serial"),
                      QStringLiteral("NV-30001"), QStringLiteral("--port"), QString::number(port),
                      QStringLiteral("--slave"), QStringLiteral("quelt@3:UQ-30003"), QStringLiteral("--slave"),
                      QStringLiteral("brimmet@5:UB-30005"), QStringLiteral("--bus-timeout"), QStringLiteral("1")})) {
        shots.fail(QStringLiteral("GaugeDevConfig: the emulated Norva with its gauge boards did not start"));
        return;
    }
    if (!shootGauge<DevQuelt_v1_00::DevConfig>(shots, QStringLiteral("Quelt v1.00"), QStringLiteral("UQ-30003"),
                                               QStringLiteral("DevQuelt_v1_00_DevConfig")))
        shots.fail(QStringLiteral("DevQuelt_v1_00_DevConfig: the window did not open"));
    if (!shootGauge<DevBrimmet_v1_00::DevConfig>(shots, QStringLiteral("Brimmet v1.00"),
                                                 QStringLiteral("UB-30005"), QStringLiteral("DevBrimmet_v1_00_DevConfig")))
        shots.fail(QStringLiteral("DevBrimmet_v1_00_DevConfig: the window did not open"));
    board.process().terminate();
}
