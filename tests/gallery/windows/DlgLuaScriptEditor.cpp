// The user-script editor of the running service with a script open, after it
// was tried: its three tabs. The script is deleted again afterwards, so the
// other windows' pictures do not depend on the order they are taken in.
#include "gallery/Gallery.h"

#include "service/scripting/DlgLuaScriptEditor.h"
#include "service/scripting/LuaTextEditor.h"
#include "service/scripting/LuaWidgetEditor.h"

#include <QListWidget>
#include <QTabWidget>
#include <QToolButton>

namespace {

const char *const exampleScript = R"(parameters = {
  aircraft = "C172",
  tag = "Landing light",
  enabled = true,
  delay = 500
}

local switch = VarNode("var:uni.light.landing.select")

-- Initializations
function init()
  engine:print("landing light script ready")
end

-- Process
function process()
  if switch:getValue() > 0 then
    engine:print("landing light on")
  end
end
)";

void click(QObject *root, const char *name)
{
    if (auto *button = root->findChild<QToolButton *>(QLatin1String(name)))
        button->click();
}

} // namespace

VE_GALLERY_WINDOW(DlgLuaScriptEditor)
{
    if (!shots.mainWindow())
        return; // the service's Scripts component lives in its tree
    auto *dialog = new DlgLuaScriptEditor;
    auto *list = dialog->findChild<QListWidget *>(QStringLiteral("listScripts"));
    auto *editor = dialog->findChild<LuaWidgetEditor *>(QStringLiteral("luaEditor"));
    click(dialog, "btnScriptCreate");
    if (!list || !editor || list->count() == 0) {
        shots.fail(QStringLiteral("DlgLuaScriptEditor: no script created"));
        delete dialog;
        return;
    }
    list->setCurrentRow(list->count() - 1);
    editor->textEditor()->setPlainText(QString::fromUtf8(exampleScript));
    click(editor, "btnRun");
    shots.waitFor([list] { return list->currentItem() && list->currentItem()->text() == QStringLiteral("Landing light"); },
                  5000);
    shots.shootTabs(dialog, dialog->findChild<QTabWidget *>(QStringLiteral("tabWidget")),
                    QStringLiteral("DlgLuaScriptEditor"), true);
    click(dialog, "btnScriptDelete"); // answered Yes by itself in the gallery
    delete dialog;
}
