// The Pelcor bezel window, opened by its tree row's action on an emulated
// Pelcor that joins the running service and reports every unit (both panels'
// lamps lit by the all-on test, a few keys pressed and knobs turned): its four
// pages.
#include "gallery/Gallery.h"
#include "support/BoardTestSupport.h"

#include "common/Config.h"
#include "service/boards/avionics/PelcorDevConfig.h"
#include "service/devices/DevBoardHandle.h"
#include "service/ui/FrmPrincipal.h"

#include "ui_PelcorDevConfig.h"

#include <QApplication>
#include <QStandardItemModel>

namespace {

TreeNode *pelcorRow(const QStandardItemModel *model, const QModelIndex &parent = QModelIndex())
{
    for (int r = 0; r < model->rowCount(parent); ++r) {
        const QModelIndex first = model->index(r, 0, parent);
        if (first.data().toString().startsWith(QLatin1String("Pelcor v1.00")))
            return static_cast<TreeNode *>(first.data(Qt::UserRole + 1).value<void *>());
        if (TreeNode *below = pelcorRow(model, first))
            return below;
    }
    return nullptr;
}

DevPelcor_v1_00::DevConfig *shownWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *window = qobject_cast<DevPelcor_v1_00::DevConfig *>(w); window && window->isVisible())
            return window;
    return nullptr;
}

} // namespace

VE_GALLERY_WINDOW(DevPelcor_v1_00_DevConfig)
{
    const QString name = QStringLiteral("DevPelcor_v1_00_DevConfig");
    FrmPrincipal *main = shots.mainWindow();
    if (!main)
        return;
    static BoardTest::BoardProgram board;
    const int port = Config::instance()->getInt(QStringLiteral("DevServerNetTcp.BindPort"), 0);
    if (!board.start({"--model", "pelcor", "--serial", "PL-10026", "--port", QString::number(port)})) {
        shots.fail(name + QStringLiteral(": the emulated Pelcor did not start"));
        return;
    }
    // Every unit: the first PFD, audio, autopilot and ADF panels, the bezel's autopilot keys.
    board.send({"byte", "0", "79"});
    DevBoardHandle *handle = nullptr;
    shots.waitFor([&] {
        handle = DevBoardHandle::of(pelcorRow(main->model()));
        return handle && handle->isOpen();
    });
    if (!handle || !handle->isOpen()) {
        shots.fail(name + QStringLiteral(": the Pelcor row did not appear"));
        return;
    }
    handle->slotAction(1);
    shots.waitFor([] { return shownWindow() != nullptr; });
    DevPelcor_v1_00::DevConfig *window = shownWindow();
    if (!window) {
        shots.fail(name + QStringLiteral(": the window did not open"));
        return;
    }
    auto *ui = window->form();
    shots.waitFor([ui] { return !ui->frame_fd->isHidden() && !ui->frame_audio->isHidden(); }, 8000);
    // Some life on the markers: a key held, knobs turned, every lamp lit.
    board.send({"knob", "1", "5"});
    board.send({"knob", "22", "-3"});
    board.send({"key", "16", "0", "1"});
    ui->btnDebuggerEnableAll->click();
    shots.waitFor([ui] { return ui->disp_adf_use->text() == QLatin1String("88888") && ui->push_fd_sw01->isEnabled(); },
                  8000);
    shots.waitFor([ui] { return ui->enc_ap_hdg_simple->text() == QLatin1String("-3"); }, 5000);
    shots.shootTabs(window, ui->tabWidget, name, true);
    ui->btnDebuggerStop->click();
    window->close();
    board.process().terminate();
}
