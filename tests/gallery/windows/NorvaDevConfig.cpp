// The Norva board window, opened by its tree row's action on an emulated
// Norva that joins the running service: every outer tab and every control page.
#include "gallery/Gallery.h"
#include "support/BoardTestSupport.h"

#include "common/Config.h"
#include "service/boards/norva/DevConfig.h"
#include "service/devices/DevBoardHandle.h"
#include "service/ui/FrmPrincipal.h"

#include "ui_DevConfig.h"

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

DevNorva_v2_00::DevConfig *openWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *window = qobject_cast<DevNorva_v2_00::DevConfig *>(w); window && window->isVisible())
            return window;
    return nullptr;
}

} // namespace

VE_GALLERY_WINDOW(DevNorva_v2_00_DevConfig)
{
    FrmPrincipal *main = shots.mainWindow();
    if (!main)
        return;
    static BoardTest::BoardProgram board;
    const int port = Config::instance()->getInt(QStringLiteral("DevServerNetTcp.BindPort"), 0);
    if (!board.start({QStringLiteral("--model"), QStringLiteral("norva"), QStringLiteral("--serial"),
                      QStringLiteral("NV-20001"), QStringLiteral("--port"), QString::number(port)})) {
        shots.fail(QStringLiteral("DevNorva_v2_00_DevConfig: the emulated Norva did not start"));
        return;
    }
    DevBoardHandle *handle = nullptr;
    shots.waitFor([&] {
        handle = DevBoardHandle::of(rowNode(main->model(), QStringLiteral("NORVA v2.00")));
        return handle && handle->isOpen();
    });
    if (!handle || !handle->isOpen()) {
        shots.fail(QStringLiteral("DevNorva_v2_00_DevConfig: the Norva row did not appear"));
        return;
    }
    handle->slotAction(1);
    shots.waitFor([] { return openWindow() != nullptr; });
    DevNorva_v2_00::DevConfig *window = openWindow();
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
