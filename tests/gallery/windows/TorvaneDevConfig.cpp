// The Torvane radio panel window, opened by its tree row's action on an
// emulated Torvane that joins the running service, with a switch on, a key
// held and a knob turned, so the markers show both colours: every page.
#include "gallery/Gallery.h"
#include "support/BoardTestSupport.h"

#include "common/Config.h"
#include "service/boards/radio_gauges/torvane/DevConfig.h"
#include "service/devices/DevBoardHandle.h"
#include "service/ui/FrmPrincipal.h"

#include "ui_DevTorvaneConfig.h"

#include <QApplication>
#include <QStandardItemModel>

namespace {

// The tree row whose first cell starts with the text.
TreeNode *rowNode(const QStandardItemModel *model, const QString &item, const QModelIndex &parent = QModelIndex())
{
    for (int r = 0; r < model->rowCount(parent); ++r) {
        const QModelIndex first = model->index(r, 0, parent);
        if (first.data().toString().startsWith(item))
            return static_cast<TreeNode *>(first.data(Qt::UserRole + 1).value<void *>());
        if (TreeNode *below = rowNode(model, item, first))
            return below;
    }
    return nullptr;
}

DevTorvane_v4_00::DevConfig *openWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *window = qobject_cast<DevTorvane_v4_00::DevConfig *>(w); window && window->isVisible())
            return window;
    return nullptr;
}

} // namespace

VE_GALLERY_WINDOW(DevTorvane_v4_00_DevConfig)
{
    FrmPrincipal *main = shots.mainWindow();
    if (!main)
        return;
    static BoardTest::BoardProgram board;
    const int port = Config::instance()->getInt(QStringLiteral("DevServerNetTcp.BindPort"), 0);
    if (!board.start({QStringLiteral("--model"), QStringLiteral("torvane"), QStringLiteral("--serial"),
                      QStringLiteral("TV-40001"), QStringLiteral("--port"), QString::number(port)})) {
        shots.fail(QStringLiteral("DevTorvane_v4_00_DevConfig: the emulated Torvane did not start"));
        return;
    }
    DevBoardHandle *handle = nullptr;
    shots.waitFor([&] {
        handle = DevBoardHandle::of(rowNode(main->model(), QStringLiteral("Torvane v4.00")));
        return handle && handle->isOpen();
    });
    if (!handle || !handle->isOpen()) {
        shots.fail(QStringLiteral("DevTorvane_v4_00_DevConfig: the Torvane row did not appear"));
        return;
    }
    board.send({QStringLiteral("set"), QStringLiteral("sel_pwr_com1"), QStringLiteral("1")});
    board.send({QStringLiteral("set"), QStringLiteral("push_ap_hdg"), QStringLiteral("1")});
    handle->slotAction(1);
    shots.waitFor([] { return openWindow() != nullptr; });
    DevTorvane_v4_00::DevConfig *window = openWindow();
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
