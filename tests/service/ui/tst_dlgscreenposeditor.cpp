// The window-placement editor on the live rules of a ScreenPos and its store,
// with the recording window system: listing, creating, renaming, applying,
// cancelling and deleting rules, and its form.
#include "support/FormCheck.h"

#include "common/AppPaths.h"
#include "common/JsonStore.h"
#include "common/Logger.h"
#include "platform/MessageBox.h"
#include "platform/RecordingWindowSystem.h"
#include "service/core/TreeNode.h"
#include "service/ui/DlgScreenPosEditor.h"
#include "service/ui/ScreenPos.h"
#include "service/ui/WindowPlacement.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QResource>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace {

// Evaluated once, during static initialization, before any test slot runs.
const QString storeFile = AppPaths::configurationsDir() + QStringLiteral("/ScreenPos/ScreenPos.json");

// The rules in the store file, by name: their JSON objects.
QMap<QString, QJsonObject> storedRules()
{
    // A missing or unreadable store yields an empty map. Each stored value is JSON text parsed
    // into its object, and text that is not an object yields an empty one.
    JsonStore store;
    store.fileName = storeFile;
    QMap<QString, QJsonObject> rules;
    if (!store.load())
        return rules;
    for (const QString &key : store.keys())
        rules.insert(key, QJsonDocument::fromJson(store.getValue(key).toUtf8()).object());
    return rules;
}

QStringList listed(DlgScreenPosEditor &editor)
{
    // Names come back in the list widget's row order, so comparisons also check sorting and
    // appending.
    auto *list = editor.findChild<QListWidget *>(QStringLiteral("listScreenPos"));
    QStringList names;
    for (int i = 0; i < list->count(); ++i)
        names << list->item(i)->text();
    return names;
}

} // namespace

class TstDlgScreenPosEditor : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Installed as the window system in initTestCase. init clears its recorded calls, so each test
    // sees only the calls its own actions made.
    RecordingWindowSystem m_system;
    std::unique_ptr<TreeNode> m_base;
    std::unique_ptr<ScreenPos> m_screenPos;
    // One "title|text" entry per message box the editor asked for.
    QStringList m_boxes;
    // The reply the responder gives to every message box. init resets it to Yes.
    QMessageBox::StandardButton m_answer = QMessageBox::Yes;

    template <typename T> T *field(DlgScreenPosEditor &editor, const char *name)
    {
        return editor.findChild<T *>(QLatin1String(name));
    }

    void click(DlgScreenPosEditor &editor, const char *name)
    {
        QAbstractButton *button = field<QAbstractButton>(editor, name);
        // A hidden or disabled button fails the check instead of being clicked anyway.
        QVERIFY(button && button->isVisibleTo(&editor) && button->isEnabled());
        button->click();
    }

    void doubleClick(DlgScreenPosEditor &editor, const QString &name)
    {
        auto *list = field<QListWidget>(editor, "listScreenPos");
        const QList<QListWidgetItem *> items = list->findItems(name, Qt::MatchExactly);
        QCOMPARE(items.size(), 1);
        // Calls the editor's slot directly with the item's model index. The name must match
        // exactly one row.
        editor.on_listScreenPos_doubleClicked(list->indexFromItem(items.first()));
    }

    void select(DlgScreenPosEditor &editor, const QString &name)
    {
        auto *list = field<QListWidget>(editor, "listScreenPos");
        // value(0) gives nullptr when no row has that name, which clears the current item.
        list->setCurrentItem(list->findItems(name, Qt::MatchExactly).value(0));
    }

    void addRule(const QString &name, const QString &cls, int left)
    {
        // Fields other than name, class and left keep the WindowPlacement defaults.
        auto *rule = new WindowPlacement;
        rule->name = name;
        rule->name_class = cls;
        rule->pos_left = left;
        m_screenPos->rules().insert(name, rule);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // The icon pack is loaded from the build directory given by VE_BUILD_DIR, so the icon
        // checks find their images.
        const QString packs = qEnvironmentVariable("VE_BUILD_DIR") + QStringLiteral("/resources/");
        QVERIFY(QResource::registerResource(packs + QStringLiteral("FeatherIcons.rcc")));
        QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("bin"))));
        // The working directory becomes a fresh bin folder inside the temporary directory.
        QVERIFY(QDir::setCurrent(m_dir.filePath(QStringLiteral("bin"))));
        Logger::instance()->fileName = m_dir.filePath(QStringLiteral("service.log"));
        WindowSystem::setInstance(&m_system);
        // Message boxes go to this responder instead of appearing, so no modal box blocks a test.
        // It records the title and text, then returns m_answer.
        MessageBox::setResponder([this](QMessageBox::Icon, const QString &title, const QString &text,
                                        QMessageBox::StandardButtons) {
            m_boxes << title + QLatin1Char('|') + text;
            return m_answer;
        });
    }

    void cleanupTestCase()
    {
        // Undoes the global hooks of initTestCase, in reverse order.
        MessageBox::setResponder(nullptr);
        WindowSystem::setInstance(nullptr);
    }

    // Two stored rules, "Map" and "Cockpit", on a fresh ScreenPos.
    void init()
    {
        // The old ScreenPos is released before m_base is replaced, the reverse of the order in
        // which they are created.
        m_screenPos.reset();
        // Removing the store first makes the save below leave exactly the two rules in the file.
        QFile::remove(storeFile);
        m_base = std::make_unique<TreeNode>(nullptr);
        m_screenPos = std::make_unique<ScreenPos>(QStringLiteral("Velmora/Services"), m_base.get());
        addRule(QStringLiteral("Map"), QStringLiteral("MapClass"), 10);
        addRule(QStringLiteral("Cockpit"), QStringLiteral("Sim"), 20);
        QVERIFY(m_screenPos->save());
        m_boxes.clear();
        m_answer = QMessageBox::Yes;
        // Drops any window-system calls made during setup.
        m_system.takeCalls();
    }

    void cleanup()
    {
        m_screenPos.reset();
        m_base.reset();
    }

    void form()
    {
        DlgScreenPosEditor editor;
        QList<FormObject> table = {
            {"DlgScreenPosEditor", "QDialog", nullptr},
            {"gridLayout_5", "QGridLayout", "DlgScreenPosEditor"},
            {"gbItens", "QGroupBox", "gridLayout_5", 0, 0},
            {"gridLayout_4", "QGridLayout", "gbItens"},
            {"horizontalLayout", "QHBoxLayout", "gridLayout_4", 0, 0},
            {"btnScreenPosCreate", "QAbstractButton", "horizontalLayout"},
            {"btnScreenPosDelete", "QAbstractButton", "horizontalLayout"},
            {"listScreenPos", "QListWidget", "gridLayout_4", 1, 0},
            {"frame", "QFrame", "gridLayout_5", 0, 1},
            {"gridLayout_3", "QGridLayout", "frame"},
            {"gbWindow", "QGroupBox", "gridLayout_3", 0, 0},
            {"gridLayout_2", "QGridLayout", "gbWindow"},
            {"cb_enabled", "QCheckBox", "gridLayout_2", 0, 0},
            {"lb_name", "QLabel", "gridLayout_2", 1, 0},
            {"ed_name", "QLineEdit", "gridLayout_2", 1, 1},
            {"lb_name_class", "QLabel", "gridLayout_2", 2, 0},
            {"ed_name_class", "QLineEdit", "gridLayout_2", 2, 1},
            {"lb_name_window", "QLabel", "gridLayout_2", 3, 0},
            {"ed_name_window", "QLineEdit", "gridLayout_2", 3, 1},
            {"line", "QFrame", "gridLayout_2", 4, 0},
            {"label_8", "QLabel", "gridLayout_2", 5, 0},
            {"gridLayout", "QGridLayout", "gridLayout_2", 6, 0},
            {"lb_pos_left", "QLabel", "gridLayout", 0, 0},
            {"lb_pos_top", "QLabel", "gridLayout", 0, 1},
            {"lb_pos_witdth", "QLabel", "gridLayout", 0, 2},
            {"lb_pos_heigth", "QLabel", "gridLayout", 0, 3},
            {"sb_pos_left", "QSpinBox", "gridLayout", 1, 0},
            {"sb_pos_top", "QSpinBox", "gridLayout", 1, 1},
            {"sb_pos_width", "QSpinBox", "gridLayout", 1, 2},
            {"sb_pos_heigth", "QSpinBox", "gridLayout", 1, 3},
            {"line_2", "QFrame", "gridLayout_2", 7, 0},
            {"cb_remove_border", "QCheckBox", "gridLayout_2", 8, 0},
            {"cb_bring_window_to_front", "QCheckBox", "gridLayout_2", 9, 0},
            {"cb_force_mouse_click", "QCheckBox", "gridLayout_2", 10, 0},
            {"line_3", "QFrame", "gridLayout_2", 11, 0},
            {"cb_force_window_close", "QCheckBox", "gridLayout_2", 12, 0},
            {"cb_force_window_minimize", "QCheckBox", "gridLayout_2", 13, 0},
            {"cb_force_window_maximize", "QCheckBox", "gridLayout_2", 14, 0},
            {"horizontalLayout_3", "QHBoxLayout", "gridLayout_2", 16, 0},
            {"btnApply", "QPushButton", "horizontalLayout_3"},
            {"btnCancel", "QPushButton", "horizontalLayout_3"},
        };
        const QStringList wrong = FormCheck::check(&editor, table, {QStringLiteral("lb_pos_width")});
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
        QCOMPARE(editor.windowTitle(), QStringLiteral("Screen Positions"));
        QCOMPARE(editor.size(), QSize(800, 600));
        QCOMPARE(editor.font().family(), QStringLiteral("Consolas"));
        QCOMPARE(editor.font().pointSize(), 9);
        QCOMPARE(field<QGroupBox>(editor, "gbWindow")->title(), QStringLiteral("Window"));
        QCOMPARE(field<QGroupBox>(editor, "gbItens")->maximumWidth(), 180);
        QCOMPARE(field<QLabel>(editor, "lb_pos_heigth")->text(), QStringLiteral("Heigth"));
        QCOMPARE(field<QAbstractButton>(editor, "btnScreenPosDelete")->toolTip(), QStringLiteral("New"));
        QVERIFY(!field<QAbstractButton>(editor, "btnScreenPosCreate")->icon().isNull());
        for (const char *name : {"sb_pos_left", "sb_pos_top", "sb_pos_width", "sb_pos_heigth"}) {
            QCOMPARE(field<QSpinBox>(editor, name)->minimum(), 0);
            QCOMPARE(field<QSpinBox>(editor, name)->maximum(), 99999);
        }
        // The editor deletes itself when closed, stays on top and can be maximized.
        QVERIFY(editor.testAttribute(Qt::WA_DeleteOnClose));
        QVERIFY(editor.windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(editor.windowFlags() & Qt::WindowMaximizeButtonHint);
        // Turned off here because this editor lives on the stack, and deleting it on close would
        // free a stack object.
        editor.setAttribute(Qt::WA_DeleteOnClose, false);
    }

    // Opens browsing: one item per rule in name order, carrying its name
    // under role 257, none selected, the rule's fields hidden.
    void opensBrowsing()
    {
        DlgScreenPosEditor editor;
        editor.show();
        // "Cockpit" is listed before "Map", even though "Map" was added first.
        QCOMPARE(listed(editor), QStringList({"Cockpit", "Map"}));
        auto *list = field<QListWidget>(editor, "listScreenPos");
        // Role 257 is Qt::UserRole + 1.
        QCOMPARE(list->item(1)->data(257).toString(), QStringLiteral("Map"));
        QVERIFY(!list->item(0)->icon().isNull());
        QVERIFY(!list->currentItem());
        QVERIFY(!editor.isEditing());
        QVERIFY(field<QGroupBox>(editor, "gbItens")->isEnabled());
        // Checked on the shown editor, so the hidden state comes from the editor itself and not
        // from the dialog being unshown.
        QVERIFY(!field<QGroupBox>(editor, "gbWindow")->isVisible());
    }

    // Create, fill and apply: a new rule, applied at once (its window searched
    // anew), saved at once, appended to the list; a second Apply changes the
    // same rule and adds no item.
    void createAndApplyTwice()
    {
        DlgScreenPosEditor editor;
        editor.show();
        // Create enters editing and disables the rule list, so no other rule can be picked
        // meanwhile.
        click(editor, "btnScreenPosCreate");
        QVERIFY(editor.isEditing());
        QVERIFY(field<QGroupBox>(editor, "gbWindow")->isVisible());
        QVERIFY(!field<QGroupBox>(editor, "gbItens")->isEnabled());
        // A new rule starts enabled, with an empty name, zero positions and unchecked force
        // options.
        QVERIFY(field<QCheckBox>(editor, "cb_enabled")->isChecked());
        QCOMPARE(field<QLineEdit>(editor, "ed_name")->text(), QString());
        QCOMPARE(field<QSpinBox>(editor, "sb_pos_left")->value(), 0);
        QVERIFY(!field<QCheckBox>(editor, "cb_force_window_close")->isChecked());

        field<QLineEdit>(editor, "ed_name")->setText(QStringLiteral("Radar"));
        field<QLineEdit>(editor, "ed_name_window")->setText(QStringLiteral("Radar View"));
        field<QSpinBox>(editor, "sb_pos_left")->setValue(40);
        field<QSpinBox>(editor, "sb_pos_heigth")->setValue(200);
        field<QCheckBox>(editor, "cb_force_window_minimize")->setChecked(true);
        click(editor, "btnApply");
        QVERIFY(editor.isEditing());
        QCOMPARE(listed(editor), QStringList({"Cockpit", "Map", "Radar"}));
        const WindowPlacement *rule = m_screenPos->rules().value(QStringLiteral("Radar"));
        QVERIFY(rule);
        QCOMPARE(rule->name_window, QStringLiteral("Radar View"));
        QCOMPARE(rule->pos_left, 40);
        QCOMPARE(rule->pos_heigth, 200);
        QVERIFY(rule->force_window_minimize && rule->enabled);
        // Exactly one window search per Apply.
        QCOMPARE(m_system.takeCalls(), QStringList({"find |Radar View"}));
        const QJsonObject stored = storedRules().value(QStringLiteral("Radar"));
        QCOMPARE(stored.value(QStringLiteral("pos_heigth")).toInt(), 200);
        QCOMPARE(stored.value(QStringLiteral("name_window")).toString(), QStringLiteral("Radar View"));

        field<QSpinBox>(editor, "sb_pos_left")->setValue(41);
        click(editor, "btnApply");
        QCOMPARE(listed(editor), QStringList({"Cockpit", "Map", "Radar"}));
        QCOMPARE(m_screenPos->rules().size(), 3);
        // The same object as after the first Apply: the second Apply changed it in place, leaving
        // three rules.
        QCOMPARE(m_screenPos->rules().value(QStringLiteral("Radar")), rule);
        QCOMPARE(rule->pos_left, 41);
        QCOMPARE(storedRules().value(QStringLiteral("Radar")).value(QStringLiteral("pos_left")).toInt(), 41);
        QCOMPARE(m_system.takeCalls(), QStringList({"find |Radar View"}));
    }

    // Opening A, renaming it B and applying makes a second rule B; A stays as
    // it was in the list, the live rules and the file.
    void renameMakesASecondRule()
    {
        DlgScreenPosEditor editor;
        editor.show();
        // Opening a rule loads its live values into the fields.
        doubleClick(editor, QStringLiteral("Map"));
        QVERIFY(editor.isEditing());
        QCOMPARE(field<QLineEdit>(editor, "ed_name")->text(), QStringLiteral("Map"));
        QCOMPARE(field<QLineEdit>(editor, "ed_name_class")->text(), QStringLiteral("MapClass"));
        QCOMPARE(field<QSpinBox>(editor, "sb_pos_left")->value(), 10);
        field<QLineEdit>(editor, "ed_name")->setText(QStringLiteral("Map 2"));
        field<QSpinBox>(editor, "sb_pos_left")->setValue(99);
        click(editor, "btnApply");
        // Apply keys the rule by the name field, so a new name adds a rule and leaves the opened
        // one untouched.
        QCOMPARE(listed(editor), QStringList({"Cockpit", "Map", "Map 2"}));
        QCOMPARE(m_screenPos->rules().value(QStringLiteral("Map"))->pos_left, 10);
        QCOMPARE(m_screenPos->rules().value(QStringLiteral("Map 2"))->pos_left, 99);
        // Fields not edited are copied from the rule that was opened.
        QCOMPARE(m_screenPos->rules().value(QStringLiteral("Map 2"))->name_class, QStringLiteral("MapClass"));
        const QMap<QString, QJsonObject> stored = storedRules();
        QCOMPARE(stored.keys(), QStringList({"Cockpit", "Map", "Map 2"}));
        QCOMPARE(stored.value(QStringLiteral("Map")).value(QStringLiteral("pos_left")).toInt(), 10);
    }

    // An empty name only takes the focus back.
    void applyWithoutNameDoesNothing()
    {
        DlgScreenPosEditor editor;
        editor.show();
        // Waits for the window to be active, because focus can only be observed on an active
        // window.
        QVERIFY(QTest::qWaitForWindowActive(&editor));
        click(editor, "btnScreenPosCreate");
        // Focus is put elsewhere, so the final check shows that Apply moved it back to the name
        // field.
        field<QSpinBox>(editor, "sb_pos_left")->setFocus();
        click(editor, "btnApply");
        QCOMPARE(m_screenPos->rules().keys(), QStringList({"Cockpit", "Map"}));
        QCOMPARE(listed(editor), QStringList({"Cockpit", "Map"}));
        QVERIFY(editor.isEditing());
        QVERIFY(m_system.takeCalls().isEmpty());
        // QTRY_VERIFY keeps polling, since the focus change may only land after events are
        // processed.
        QTRY_VERIFY(field<QLineEdit>(editor, "ed_name")->hasFocus());
    }

    // Cancel drops what was typed since the last Apply: the rule shows the
    // applied values when opened again.
    void cancelShowsTheLastAppliedValues()
    {
        DlgScreenPosEditor editor;
        editor.show();
        doubleClick(editor, QStringLiteral("Cockpit"));
        field<QSpinBox>(editor, "sb_pos_top")->setValue(300);
        click(editor, "btnApply");
        field<QSpinBox>(editor, "sb_pos_top")->setValue(555);
        field<QLineEdit>(editor, "ed_name_class")->setText(QStringLiteral("Changed"));
        // Cancel after an Apply drops only the later edits: 555 and "Changed".
        click(editor, "btnCancel");
        QVERIFY(!editor.isEditing());
        // Cancel also leaves no row selected.
        QVERIFY(!field<QListWidget>(editor, "listScreenPos")->currentItem());
        QCOMPARE(m_screenPos->rules().value(QStringLiteral("Cockpit"))->pos_top, 300);
        doubleClick(editor, QStringLiteral("Cockpit"));
        QCOMPARE(field<QSpinBox>(editor, "sb_pos_top")->value(), 300);
        QCOMPARE(field<QLineEdit>(editor, "ed_name_class")->text(), QStringLiteral("Sim"));
    }

    // Positions below 0 cannot be typed.
    void negativePositionsCannotBeEntered()
    {
        DlgScreenPosEditor editor;
        editor.show();
        click(editor, "btnScreenPosCreate");
        auto *left = field<QSpinBox>(editor, "sb_pos_left");
        left->setFocus();
        left->selectAll();
        // With minimum 0 the spin box should not accept the minus sign; interpretText commits
        // whatever text was accepted.
        QTest::keyClicks(left, QStringLiteral("-25"));
        left->interpretText();
        QVERIFY(left->value() >= 0);
    }

    // Delete needs a current item and a Yes: then the rule leaves the list,
    // the live rules and the file, and no row is selected.
    void deleteAsksFirst()
    {
        DlgScreenPosEditor editor;
        editor.show();
        // Without a current item, Delete asks nothing and removes nothing.
        click(editor, "btnScreenPosDelete");
        QVERIFY(m_boxes.isEmpty());
        QCOMPARE(m_screenPos->rules().size(), 2);

        select(editor, QStringLiteral("Map"));
        m_answer = QMessageBox::No;
        click(editor, "btnScreenPosDelete");
        // The question names the selected rule.
        QCOMPARE(m_boxes, QStringList({"ScreenPos Editor|Would you like to remove 'Map' ?"}));
        QCOMPARE(listed(editor), QStringList({"Cockpit", "Map"}));
        QCOMPARE(storedRules().keys(), QStringList({"Cockpit", "Map"}));

        m_answer = QMessageBox::Yes;
        click(editor, "btnScreenPosDelete");
        QCOMPARE(listed(editor), QStringList({"Cockpit"}));
        QCOMPARE(m_screenPos->rules().keys(), QStringList({"Cockpit"}));
        QCOMPARE(storedRules().keys(), QStringList({"Cockpit"}));
        QVERIFY(!field<QListWidget>(editor, "listScreenPos")->currentItem());
    }

    // A store that cannot be written keeps the rule, in the list too.
    void deleteKeepsWhatTheStoreKeeps()
    {
        DlgScreenPosEditor editor;
        editor.show();
        QVERIFY(QFile::remove(storeFile));
        // A folder at the file's path makes every later write of the store fail.
        QVERIFY(QDir().mkpath(storeFile)); // a folder in the file's place
        select(editor, QStringLiteral("Map"));
        click(editor, "btnScreenPosDelete");
        // The delete is refused, so the rule stays both live and listed.
        QCOMPARE(listed(editor), QStringList({"Cockpit", "Map"}));
        QVERIFY(m_screenPos->rules().contains(QStringLiteral("Map")));
        // The folder is removed so the next init can write the store file again.
        QVERIFY(QDir().rmdir(storeFile));
    }

    // Several editors change the same live rules; each lists what it knew and
    // what it added; a rule gone since changes nothing when opened.
    void twoEditors()
    {
        DlgScreenPosEditor first;
        DlgScreenPosEditor second;
        first.show();
        second.show();
        click(first, "btnScreenPosCreate");
        field<QLineEdit>(first, "ed_name")->setText(QStringLiteral("Chart"));
        click(first, "btnApply");
        QCOMPARE(listed(first), QStringList({"Cockpit", "Map", "Chart"}));
        // The second editor does not refresh: it still lists what it saw when it opened.
        QCOMPARE(listed(second), QStringList({"Cockpit", "Map"}));

        click(first, "btnCancel");
        select(first, QStringLiteral("Cockpit"));
        click(first, "btnScreenPosDelete");
        QVERIFY(!m_screenPos->rules().contains(QStringLiteral("Cockpit")));
        // "Cockpit" is still listed in the second editor but gone from the live rules, so opening
        // it does not enter editing.
        doubleClick(second, QStringLiteral("Cockpit"));
        QVERIFY(!second.isEditing());

        doubleClick(second, QStringLiteral("Map"));
        field<QSpinBox>(second, "sb_pos_width")->setValue(640);
        click(second, "btnApply");
        doubleClick(first, QStringLiteral("Map"));
        // Both editors read the same live rule, so the width applied in the second shows in the
        // first.
        QCOMPARE(field<QSpinBox>(first, "sb_pos_width")->value(), 640);
    }

    // The editor outlives the component: with ScreenPos gone it changes nothing.
    void screenPosGone()
    {
        // Made on the heap because WA_DeleteOnClose deletes it. The QPointer turns null once it is
        // gone.
        QPointer<DlgScreenPosEditor> editor = new DlgScreenPosEditor;
        editor->show();
        // The component goes away while the editor is still shown.
        m_screenPos.reset();
        doubleClick(*editor, QStringLiteral("Map"));
        QVERIFY(!editor->isEditing());
        click(*editor, "btnScreenPosCreate");
        field<QLineEdit>(*editor, "ed_name")->setText(QStringLiteral("Late"));
        click(*editor, "btnApply");
        // With ScreenPos gone, the Apply added nothing to the list.
        QCOMPARE(listed(*editor), QStringList({"Cockpit", "Map"}));
        editor->close();
        // Deletion on close happens through a deferred delete, so the QPointer becomes null only
        // after events run; QTRY_VERIFY waits for that.
        QTRY_VERIFY(!editor);
    }
};

QTEST_MAIN(TstDlgScreenPosEditor)
#include "tst_dlgscreenposeditor.moc"
