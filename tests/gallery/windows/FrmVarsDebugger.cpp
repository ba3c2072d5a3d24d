// The catalogue debugger of the running service, linked to the plug-in with
// the simulator stand-in: the simulator's identity and the clock watched.
#include "gallery/Gallery.h"

#include "catalog/VarCatalog.h"
#include "service/ui/FrmPrincipal.h"
#include "service/ui/FrmVarsDebugger.h"

#include <QAction>
#include <QStandardItemModel>

namespace {

QStandardItem *readCell(QStandardItemModel *model, int id)
{
    const QString description = QStringLiteral("var:%1").arg(QLatin1String(VarCatalog::row(id)->name));
    for (int b = 0; b < model->rowCount(); ++b)
        for (int g = 0; g < model->item(b)->rowCount(); ++g) {
            QStandardItem *group = model->item(b)->child(g);
            for (int v = 0; v < group->rowCount(); ++v)
                if (group->child(v, 0)->text() == description)
                    return group->child(v, 4);
        }
    return nullptr;
}

} // namespace

VE_GALLERY_WINDOW(FrmVarsDebugger)
{
    FrmPrincipal *window = shots.mainWindow();
    if (!window)
        return;
    window->findChild<QAction *>(QStringLiteral("actionVarsDebugger"))->trigger();
    auto *debugger = window->findChild<FrmVarsDebugger *>();
    if (!debugger) {
        shots.fail(QStringLiteral("FrmVarsDebugger: not opened from the Tools menu"));
        return;
    }
    QList<QStandardItem *> watched;
    for (int id = 1; id <= 11; ++id)
        if (QStandardItem *cell = readCell(debugger->model(), id)) {
            cell->setCheckState(Qt::Checked);
            watched << cell;
        }
    // The first is the plug-in's name: there once the reads came back.
    shots.waitFor([&watched] { return watched.first()->text().startsWith(QLatin1String("Velmora")); }, 5000);
    shots.shoot(debugger, QStringLiteral("FrmVarsDebugger"));
    for (QStandardItem *cell : watched)
        cell->setCheckState(Qt::Unchecked);
    debugger->close();
}
