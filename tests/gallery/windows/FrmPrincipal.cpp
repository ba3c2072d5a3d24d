// The main window with the emulated Ondrel in its tree and the plug-in linked:
// its tree tab and its log tab.
#include "gallery/Gallery.h"

#include "service/ui/FrmPrincipal.h"

#include <QTabWidget>

VE_GALLERY_WINDOW(FrmPrincipal)
{
    FrmPrincipal *window = shots.mainWindow();
    if (!window)
        return;
    shots.shootTabs(window, window->findChild<QTabWidget *>(QStringLiteral("tabWidget")),
                    QStringLiteral("FrmPrincipal"));
}
