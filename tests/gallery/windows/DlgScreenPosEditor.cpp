// The window-placement editor of the running service: its list of rules, and
// a rule open for editing. The rules name a window class no program has, so
// nothing on a desktop is moved while the gallery runs.
#include "gallery/Gallery.h"

#include "service/ui/DlgScreenPosEditor.h"
#include "service/ui/ScreenPos.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>

namespace {

// One rule as the editor's fields take it: rule name, window title, position and size in pixels,
// and the two check boxes.
struct Example
{
    const char *name;
    const char *title;
    int left, top, width, height;
    bool border, front;
};

// Two rules, the second placed at x 1280, just right of the first rule's width.
const Example examples[] = {
    {"Gallery map", "Gallery moving map", 0, 0, 1280, 1024, true, false},
    {"Gallery radios", "Gallery radio stack", 1280, 0, 640, 480, false, true},
};

} // namespace

VE_GALLERY_WINDOW(DlgScreenPosEditor)
{
    if (!shots.mainWindow() || !ScreenPos::instance()) {
        shots.fail(QStringLiteral("DlgScreenPosEditor: no ScreenPos in the service"));
        return;
    }
    auto *editor = new DlgScreenPosEditor;
    // Writes only when a line edit of that name is found. The spin boxes and check boxes below are
    // used unchecked.
    auto set = [editor](const char *name, auto value) {
        if (auto *edit = editor->findChild<QLineEdit *>(QLatin1String(name)))
            edit->setText(QString::fromUtf8(value));
    };
    for (const Example &e : examples) {
        // Each rule is created, its fields are filled, and it is applied before the next one
        // starts.
        editor->on_btnScreenPosCreate_clicked();
        set("ed_name", e.name);
        set("ed_name_class", "VelmoraGalleryExample");
        set("ed_name_window", e.title);
        editor->findChild<QSpinBox *>(QStringLiteral("sb_pos_left"))->setValue(e.left);
        editor->findChild<QSpinBox *>(QStringLiteral("sb_pos_top"))->setValue(e.top);
        editor->findChild<QSpinBox *>(QStringLiteral("sb_pos_width"))->setValue(e.width);
        // The object name is used exactly as the form spells it.
        editor->findChild<QSpinBox *>(QStringLiteral("sb_pos_heigth"))->setValue(e.height);
        editor->findChild<QCheckBox *>(QStringLiteral("cb_remove_border"))->setChecked(e.border);
        editor->findChild<QCheckBox *>(QStringLiteral("cb_bring_window_to_front"))->setChecked(e.front);
        editor->on_btnApply_clicked();
    }
    // The last edit is cancelled before the list is shot.
    editor->on_btnCancel_clicked();
    shots.shoot(editor, QStringLiteral("DlgScreenPosEditor-list"));
    auto *list = editor->findChild<QListWidget *>(QStringLiteral("listScreenPos"));
    // Double-clicking row 0 opens the first rule for the second picture.
    editor->on_listScreenPos_doubleClicked(list->model()->index(0, 0));
    shots.shoot(editor, QStringLiteral("DlgScreenPosEditor-rule"));
    delete editor;
    // The rules are removed by name from the service's ScreenPos, so windows shot later do not see
    // them.
    for (const Example &e : examples)
        ScreenPos::instance()->removeRule(QString::fromUtf8(e.name));
}
