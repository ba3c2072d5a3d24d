// The Ondrel configuration window for a board holding every kind of resource,
// with a value and a tag on its rows: its four pages and the nine resource
// pages; and the control script editor of an analog input with its script.
#include "gallery/Gallery.h"

#include "service/boards/ondrel/DevConfigEdit.h"
#include "service/boards/ondrel/OndrelTestBoard.h"

#include <QTabWidget>
#include <QToolButton>

using namespace DevOndrel_v1_00;

VE_GALLERY_WINDOW(OndrelDevConfig)
{
    TestBoard board(TestBoard::everything());
    QByteArray identity(Driver::IdentitySize, '\0');
    identity.replace(0, 12, "A1B2C3D4E5F6");
    identity.replace(13, 10, "2024-05-01");
    identity.replace(24, 10, "01-05-4711");
    BoardView view = BoardView::of(board.driver);
    view.identity = identity;
    board.eval().loadAnalogScript(QStringLiteral("parameters = { tag = \"throttle\", enabled = true }\n"
                                                 "function analog_exec(v) return v / 1023 end\n"),
                                  0);
    QPointer<DevConfig> window = board.open(1, &view);
    window->slotViewValue(KindAnalog, 0, 0, 700, 0.684);
    window->slotViewValue(KindHallRotary, 0, 13, 2048, 0.5);
    window->slotViewText(KindInput, 2, QStringLiteral("gear down"));
    window->slotViewValue(KindInput, 2, 0, 1, 1);
    const QString name = QStringLiteral("DevOndrel_v1_00_DevConfig");
    shots.shootTabs(window, window->findChild<QTabWidget *>(QStringLiteral("tabWidget")), name, true);
    window->setCurrentTab(1);
    shots.shootTabs(window, window->findChild<QTabWidget *>(QStringLiteral("tabMain")), name + QStringLiteral("-edit"),
                    true);
    if (auto *button = window->findChild<QToolButton *>(QStringLiteral("btnAna01")))
        button->click();
    if (DevConfigEdit *editor = window->configEditor()) {
        shots.waitFor([&board] { return board.jobs > 0; });
        editor->slotDataReadWrite(700, 0.684, true);
        shots.shoot(editor, QStringLiteral("DevOndrel_v1_00_DevConfigEdit"));
    } else {
        shots.fail(QStringLiteral("DevOndrel_v1_00_DevConfigEdit: the script button opened nothing"));
    }
    delete window;
}
