// The Norva board window, opened by its tree row's action on an emulated
// Norva that joins the running service: every outer tab and every control
// page; and the control script editor of an analog input with a script and
// its values.
#include "gallery/Gallery.h"
#include "support/BoardTestSupport.h"

#include "common/Config.h"
#include "service/boards/norva/DevConfig.h"
#include "service/boards/norva/DevConfigEdit.h"
#include "service/devices/DevBoardHandle.h"

#include "ui_DevConfig.h"

#include <QPlainTextEdit>
#include <QToolButton>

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
    window->form()->tabMain->setCurrentIndex(0);
    window->form()->btnAna01->click();
    if (DevNorva_v2_00::DevConfigEdit *editor = window->configEditor()) {
        // The board's thread answers in turn: once it answered this, the
        // editor holds the control's script, and the picture's replaces it.
        bool answered = false;
        handle->request<int>([](DevDriver &) { return 0; }, editor, [&answered](const int &) { answered = true; });
        shots.waitFor([&answered] { return answered; });
        if (auto *text = editor->findChild<QPlainTextEdit *>(QStringLiteral("textEditor")))
            text->setPlainText(QStringLiteral("parameters = { aircraft = \"C172\", tag = \"throttle\", enabled = true, delay = 0 }\n\n"
                                              "function analog_exec(value)\n  return value / 1023\nend\n"));
        editor->slotDataReadWrite(700, 0.684, true);
        shots.shoot(editor, QStringLiteral("DevNorva_v2_00_DevConfigEdit"));
        editor->close();
    } else {
        shots.fail(QStringLiteral("DevNorva_v2_00_DevConfigEdit: the script button opened nothing"));
    }
    window->close();
    board.process().terminate();
}
