// The variable-client debugger of the running service, linked to the plug-in
// with the simulator stand-in: the records the service registered, with the
// values read and written.
#include "gallery/Gallery.h"

#include "service/ui/FrmPrincipal.h"
#include "service/ui/FrmVarClientDebugger.h"

#include <QAction>
#include <QStandardItemModel>

VE_GALLERY_WINDOW(FrmVarClientDebugger)
{
    FrmPrincipal *window = shots.mainWindow();
    if (!window)
        return;
    window->findChild<QAction *>(QStringLiteral("actionVarClientDebugger"))->trigger();
    auto *debugger = window->findChildren<FrmVarClientDebugger *>().value(0);
    if (!debugger) {
        shots.fail(QStringLiteral("FrmVarClientDebugger: not opened from the Tools menu"));
        return;
    }
    // Values come with the first refreshes after the link's reads.
    shots.waitFor([debugger] {
        for (int r = 0; r < debugger->model()->rowCount(); ++r)
            if (!debugger->model()->item(r, 7)->text().isEmpty())
                return true;
        return false;
    }, 5000);
    shots.shoot(debugger, QStringLiteral("FrmVarClientDebugger"));
    delete debugger;
}
