/*
 * Drives the Lua script editor dialog offscreen against a running Scripts component, with the
 * working directory inside a temporary tree. Each test deletes the store and any .bad copy, starts
 * the component fresh, opens the dialog and acts through named child widgets: the script list, the
 * editor panel and its tool buttons. Results are checked in the list entries, the JSON store read
 * back from disk, the script threads and the tree rows RowRecorder keeps. Message boxes are
 * answered from boxes() instead of shown, and component restarts between steps check what survives
 * in the store.
 */
#include "LogCapture.h"
#include "RowRecorder.h"
#include "WidgetTestSupport.h"
#include "support/FormCheck.h"
#include "common/JsonStore.h"
#include "service/scripting/DlgLuaScriptEditor.h"
#include "service/scripting/LuaScriptThread.h"
#include "service/scripting/LuaTextEditor.h"
#include "service/scripting/LuaWidgetEditor.h"
#include "service/scripting/Scripts.h"

#include <QBoxLayout>
#include <QElapsedTimer>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QListWidget>
#include <QPointer>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

#include <memory>

using namespace WidgetTestSupport;

namespace {

// The body follows the empty init and process; a process defined in it replaces the empty one when
// the chunk runs.
QString script(const QString &tag, bool enabled, const QString &body = QString())
{
    return QStringLiteral("parameters = { aircraft = 'A', tag = '%1', enabled = %2, delay = 10 }\n"
                          "function init() end\n"
                          "function process() end\n%3")
        .arg(tag, enabled ? "true" : "false", body);
}

// Reads the store from disk on each call, so a check sees what was written, not a cached copy.
JsonStore readStore()
{
    JsonStore store;
    store.fileName = Scripts::storePath();
    store.load();
    return store;
}

} // namespace

class TestDlgLuaScriptEditor : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_root;
    QString m_previousDir;
    std::unique_ptr<RowRecorder> m_rows;
    std::unique_ptr<Scripts> m_scripts;
    // QPointer because the dialog deletes itself on close; it then reads null, and delete on null
    // does nothing.
    QPointer<DlgLuaScriptEditor> m_dialog;

    void startScripts()
    {
        m_scripts = std::make_unique<Scripts>("Velmora/Services", nullptr);
        m_scripts->start();
    }

    // Tolerates no component, since some tests stop it before cleanup() does.
    void stopScripts()
    {
        if (m_scripts)
            m_scripts->stop();
        m_scripts.reset();
    }

    DlgLuaScriptEditor *openDialog()
    {
        // Deletes any earlier dialog so only one is open at a time.
        delete m_dialog;
        m_dialog = new DlgLuaScriptEditor;
        m_dialog->show();
        return m_dialog;
    }

    QListWidget *list() { return m_dialog->findChild<QListWidget *>("listScripts"); }
    LuaWidgetEditor *editor() { return m_dialog->findChild<LuaWidgetEditor *>("luaEditor"); }
    QString compileText() { return editor()->findChild<QTextEdit *>("textCompile")->toPlainText(); }
    void click(QObject *root, const char *name) { QTest::mouseClick(root->findChild<QToolButton *>(name), Qt::LeftButton); }

    // Linear search of the component's threads by uuid; null when none matches.
    LuaScriptThread *threadOf(const QString &uuid)
    {
        for (LuaScriptThread *thread : m_scripts->threads())
            if (thread->uuid == uuid)
                return thread;
        return nullptr;
    }

    // Creates a script through the window and selects its entry.
    QString createAndSelect()
    {
        // Create leaves nothing selected, so the new entry, last in the list, is selected here.
        click(m_dialog, "btnScriptCreate");
        QListWidgetItem *item = list()->item(list()->count() - 1);
        list()->setCurrentItem(item);
        return item->data(DlgLuaScriptEditor::uuidRole).toString();
    }

    void tryText(const QString &text)
    {
        // Replaces the editor's text and presses Run, which runs it without storing.
        editor()->textEditor()->setPlainText(text);
        click(editor(), "btnRun");
    }

private slots:
    void initTestCase()
    {
        // Icons are compared as 16x16 images against the built resource pack, so it must be
        // registered first.
        QVERIFY(registerIcons());
        answerBoxes();
        m_previousDir = QDir::currentPath();
        QVERIFY(QDir(m_root.path()).mkpath("bin"));
        QVERIFY(QDir::setCurrent(m_root.filePath("bin")));
        // Created here so the rows of every script thread started later reach it.
        m_rows = std::make_unique<RowRecorder>();
    }

    void cleanupTestCase()
    {
        MessageBox::setResponder({});
        m_rows.reset();
        QDir::setCurrent(m_previousDir);
    }

    void init()
    {
        // Each test starts with no store and no kept-aside copy.
        QFile::remove(Scripts::storePath());
        QFile::remove(Scripts::storePath() + ".bad");
        startScripts();
    }

    void cleanup()
    {
        // The dialog goes before the component; withoutScriptsComponent covers the other order.
        delete m_dialog;
        stopScripts();
    }

    void form()
    {
        openDialog();
        QCOMPARE(m_dialog->objectName(), QStringLiteral("DlgLuaScriptEditor"));
        QCOMPARE(m_dialog->windowTitle(), QStringLiteral("Scripts & Logic Programming"));
        QCOMPARE(m_dialog->size(), QSize(800, 600));
        QCOMPARE(m_dialog->font().family(), QStringLiteral("Consolas"));
        QCOMPARE(m_dialog->font().pointSize(), 9);
        QVERIFY(m_dialog->testAttribute(Qt::WA_DeleteOnClose));
        QVERIFY(m_dialog->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(m_dialog->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
        QVERIFY(!m_dialog->isModal());

        const QStringList wrong = FormCheck::check(
            m_dialog,
            {
                {"DlgLuaScriptEditor", "QDialog", nullptr},
                {"gridLayout_2", "QGridLayout", "DlgLuaScriptEditor"},
                {"tabWidget", "QTabWidget", "gridLayout_2", 0, 0},
                {"tabConfig", "QWidget", "tabWidget"},
                {"gridLayout_3", "QGridLayout", "tabConfig"},
                {"tabEdit", "QWidget", "tabWidget"},
                {"gridLayout", "QGridLayout", "tabEdit"},
                {"groupBox", "QGroupBox", "gridLayout", 0, 0},
                {"gridLayout_4", "QGridLayout", "groupBox"},
                {"horizontalLayout", "QHBoxLayout", "gridLayout_4", 0, 0},
                {"btnScriptCreate", "QToolButton", "horizontalLayout"},
                {"btnScriptDelete", "QToolButton", "horizontalLayout"},
                {"listScripts", "QListWidget", "gridLayout_4", 1, 0},
                {"luaEditor", "LuaWidgetEditor", "gridLayout", 0, 1},
                {"tabInfo", "QWidget", "tabWidget"},
            },
            {"btnScriptSave", "tabScripts"});
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join('\n')));
        auto *tabs = m_dialog->findChild<QTabWidget *>("tabWidget");
        QCOMPARE(tabs->tabPosition(), QTabWidget::South);
        QCOMPARE(tabs->count(), 3);
        const char *captions[] = {"1. Config", "2. Edit", "3. Info"};
        for (int i = 0; i < 3; ++i)
            QCOMPARE(tabs->tabText(i), QString::fromLatin1(captions[i]));
        // The Edit tab, index 1, is current on open.
        QCOMPARE(tabs->currentIndex(), 1);
        QVERIFY(!tabs->widget(2)->layout());
        auto *group = m_dialog->findChild<QGroupBox *>("groupBox");
        QCOMPARE(group->minimumWidth(), 180);
        QCOMPARE(group->maximumWidth(), 180);
        QCOMPARE(group->title(), QString());
        auto *inner = qobject_cast<QGridLayout *>(group->layout());
        QCOMPARE(inner->spacing(), 2);
        QCOMPARE(inner->contentsMargins(), QMargins(2, 2, 2, 2));
        auto *buttons = m_dialog->findChild<QHBoxLayout *>("horizontalLayout");
        QCOMPARE(buttons->spacing(), 0);
        // Three items: the two tool buttons and a trailing spacer.
        QCOMPARE(buttons->count(), 3);
        const char *tools[][2] = {{"btnScriptCreate", ":/FeatherIcons/file-plus.svg"},
                                  {"btnScriptDelete", ":/FeatherIcons/file-minus.svg"}};
        for (int i = 0; i < 2; ++i) {
            auto *button = qobject_cast<QToolButton *>(buttons->itemAt(i)->widget());
            QCOMPARE(button->objectName(), QString::fromLatin1(tools[i][0]));
            QCOMPARE(button->toolTip(), QStringLiteral("New"));
            QCOMPARE(button->iconSize(), QSize(24, 24));
            QVERIFY(sameIcon(button->icon(), tools[i][1]));
        }
        QVERIFY(buttons->itemAt(2)->spacerItem());

        // The panel is embedded: no file name, no Open; nothing to edit yet.
        QCOMPARE(editor()->mode(), 1);
        QVERIFY(!editor()->findChild<QToolButton *>("btnOpen")->isVisible());
        QVERIFY(!editor()->isEnabled());
    }

    // The Scripts row's three actions each open a window of their own on their tab.
    void tabsFromTheTreeActions()
    {
        // The opener lets the row's actions reach the dialog; it is cleared after the loop.
        Scripts::setEditorOpener(&DlgLuaScriptEditor::openFromTree);
        for (quint8 action : {0, 1, 2}) {
            // Snapshot of top-level widgets so the newly opened dialog can be told from existing
            // ones.
            const QWidgetList before = QApplication::topLevelWidgets();
            emit m_scripts->node()->signalAction(action);
            QPointer<DlgLuaScriptEditor> opened;
            for (QWidget *w : QApplication::topLevelWidgets())
                if (!before.contains(w) && qobject_cast<DlgLuaScriptEditor *>(w))
                    opened = qobject_cast<DlgLuaScriptEditor *>(w);
            QVERIFY(opened);
            QVERIFY(opened->isVisible());
            QVERIFY(!opened->parentWidget());
            QCOMPARE(opened->findChild<QTabWidget *>("tabWidget")->currentIndex(), int(action));
            opened->close();
            // Delete-on-close is deferred, so the check polls until the QPointer turns null.
            QTRY_VERIFY(!opened);
        }
        Scripts::setEditorOpener(nullptr);
    }

    void createAddsAnEntryAndAKey()
    {
        openDialog();
        QCOMPARE(list()->count(), 0);
        click(m_dialog, "btnScriptCreate");
        QCOMPARE(list()->count(), 1);
        QListWidgetItem *item = list()->item(0);
        QCOMPARE(item->text(), QStringLiteral("change_me"));
        QVERIFY(sameIcon(item->icon(), ":/FeatherIcons/play.svg"));
        // Creating does not select the new entry.
        QCOMPARE(list()->currentItem(), nullptr);
        const QString uuid = item->data(DlgLuaScriptEditor::uuidRole).toString();
        // 38 characters: a 36-character uuid inside braces.
        QCOMPARE(uuid.size(), 38);
        QCOMPARE(readStore().keys(), QStringList{uuid});
        QCOMPARE(readStore().getValue(uuid), Scripts::scriptTemplate());
        LuaScriptThread *thread = threadOf(uuid);
        QVERIFY(thread);
        QVERIFY(thread->isRunning());
        QCOMPARE(m_rows->text(thread->node(), TreeColumnTag), QStringLiteral("change_me"));

        // Selecting shows the stored text.
        list()->setCurrentItem(item);
        QVERIFY(editor()->isEnabled());
        QCOMPARE(editor()->textEditor()->toPlainText(), Scripts::scriptTemplate());
    }

    // Trying runs the edited text and leaves the store alone; saving stores it.
    void tryDoesNotStoreSaveDoes()
    {
        openDialog();
        const QString uuid = createAndSelect();
        // Tried with enabled false: the entry takes the new tag and the pause icon and the thread
        // stops, while the store keeps the template.
        tryText(script("tried", false));
        QCOMPARE(list()->currentItem()->text(), QStringLiteral("tried"));
        QVERIFY(sameIcon(list()->currentItem()->icon(), ":/FeatherIcons/pause.svg"));
        QVERIFY(compileText().endsWith("\nOK! Valid Script."));
        QVERIFY(!threadOf(uuid)->isRunning());
        QCOMPARE(m_rows->text(threadOf(uuid)->node(), TreeColumnTag), QStringLiteral("tried"));
        QCOMPARE(readStore().getValue(uuid), Scripts::scriptTemplate());

        // Closing the window keeps the stored text; the next start runs it.
        m_dialog->close();
        QTRY_VERIFY(!m_dialog);
        stopScripts();
        startScripts();
        // After the restart the thread runs the stored template, so the tag is back to change_me.
        QCOMPARE(m_scripts->threads().first()->uuid, uuid);
        QCOMPARE(m_rows->text(threadOf(uuid)->node(), TreeColumnTag), QStringLiteral("change_me"));

        openDialog();
        // setCurrentRow rather than createAndSelect: the entry already exists.
        list()->setCurrentRow(0);
        editor()->textEditor()->setPlainText(script("saved", true));
        click(editor(), "btnSave");
        QCOMPARE(readStore().getValue(uuid), script("saved", true));
        QVERIFY(compileText().endsWith("\nScript saved."));
        // Saving runs nothing and renames nothing.
        QCOMPARE(list()->item(0)->text(), QStringLiteral("change_me"));
    }

    void failedTryShowsTheError()
    {
        openDialog();
        const QString uuid = createAndSelect();
        // The capture switches off the logger's file and console output for the rest of this test.
        LogCapture log;
        tryText("this is not lua");
        QCOMPARE(list()->currentItem()->text(), QStringLiteral("# Script Error #"));
        QVERIFY(sameIcon(list()->currentItem()->icon(), ":/FeatherIcons/thumbs-down.svg"));
        QVERIFY(compileText().contains("Error script is invalid."));
        QCOMPARE(m_rows->text(threadOf(uuid)->node(), TreeColumnTag), QStringLiteral("# Script Error #"));
        // A script that loads but lacks process keeps its engine and its tag.
        tryText("parameters = { tag = 'half' }\nfunction init() end\n");
        QCOMPARE(list()->currentItem()->text(), QStringLiteral("half"));
        // An empty text is no script, and no error either.
        tryText(QString());
        QVERIFY(compileText().endsWith("\nOK! Valid Script."));
        QCOMPARE(list()->currentItem()->text(), QString());
        QVERIFY(sameIcon(list()->currentItem()->icon(), ":/FeatherIcons/pause.svg"));
    }

    void debugOutputReachesTheSelectedEditor()
    {
        openDialog();
        createAndSelect();
        tryText(script("talks", true, "function process() engine:print('hello') end\n"));
        // The print comes from process() on the script's own schedule, so the check polls.
        QTRY_VERIFY(editor()->findChild<QTextEdit *>("textDebug")->toPlainText().contains("engine:print(string) (hello)"));

        // Another selection stops the flow into this window.
        const QString other = createAndSelect();
        QVERIFY(other != list()->item(0)->data(DlgLuaScriptEditor::uuidRole).toString());
        // Selecting another entry clears editorDebug on the first entry's thread.
        QVERIFY(!threadOf(list()->item(0)->data(DlgLuaScriptEditor::uuidRole).toString())->editorDebug);
    }

    void deleteAsks()
    {
        openDialog();
        createAndSelect();
        const QString uuid = list()->item(0)->data(DlgLuaScriptEditor::uuidRole).toString();
        // QPointer so the thread's deletion can be seen after the Yes.
        QPointer<LuaScriptThread> thread = threadOf(uuid);
        TreeNode *row = thread->node();
        QVERIFY(m_rows->has(row));

        boxes().asked.clear();
        // One queued answer per box; No leaves list, store, thread and editor as they were.
        boxes().answers = {QMessageBox::No};
        click(m_dialog, "btnScriptDelete");
        QCOMPARE(boxes().asked, QStringList{"Lua Script Editor|Would you like to REMOVE this script ?"});
        QCOMPARE(list()->count(), 1);
        QCOMPARE(readStore().keys(), QStringList{uuid});
        QCOMPARE(m_scripts->threads().size(), 1);
        QVERIFY(thread && thread->isRunning());
        QVERIFY(editor()->isEnabled());

        boxes().answers = {QMessageBox::Yes};
        click(m_dialog, "btnScriptDelete");
        QCOMPARE(list()->count(), 0);
        QCOMPARE(list()->currentRow(), -1);
        QVERIFY(readStore().keys().isEmpty());
        QVERIFY(m_scripts->threads().isEmpty());
        QVERIFY(!thread);
        // The row's removal is polled, since it may reach the recorder after the thread is gone.
        QTRY_VERIFY(!m_rows->has(row));
        QVERIFY(!editor()->isEnabled());
        QCOMPARE(editor()->textEditor()->toPlainText(), QString());

        // Nothing selected: delete asks nothing and does nothing.
        click(m_dialog, "btnScriptDelete");
        // Still 2: the third click showed no box.
        QCOMPARE(boxes().asked.size(), 2);
    }

    void scriptListSurvivesARestart()
    {
        openDialog();
        for (int i = 0; i < 3; ++i)
            click(m_dialog, "btnScriptCreate");
        QStringList uuids;
        for (int i = 0; i < 3; ++i)
            uuids << list()->item(i)->data(DlgLuaScriptEditor::uuidRole).toString();
        delete m_dialog;
        stopScripts();
        startScripts();
        openDialog();
        QCOMPARE(list()->count(), 3);
        // The reloaded list is expected in uuid order, so the recorded uuids are sorted before
        // comparing.
        uuids.sort();
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(list()->item(i)->data(DlgLuaScriptEditor::uuidRole).toString(), uuids.at(i));
            QCOMPARE(list()->item(i)->text(), QStringLiteral("change_me"));
        }
    }

    // A store that does not parse is kept aside, never overwritten.
    void unreadableStoreIsKept()
    {
        // Stopped first so the running component cannot rewrite the file before it is read.
        stopScripts();
        const QByteArray garbage("{ this is not json");
        {
            QFile file(Scripts::storePath());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(garbage);
        }
        startScripts();
        openDialog();
        QCOMPARE(list()->count(), 0);
        click(m_dialog, "btnScriptCreate");
        QCOMPARE(list()->count(), 1);
        QFile bad(Scripts::storePath() + ".bad");
        QVERIFY(bad.open(QIODevice::ReadOnly));
        // The .bad copy holds exactly the bytes that did not parse.
        QCOMPARE(bad.readAll(), garbage);
        // The new store holds only the script just created.
        QCOMPARE(readStore().keys().size(), 1);
    }

    // Trying a script whose init never returns gives the window back; one whose
    // process never returns is stopped by the next try.
    void tryThatNeverReturns()
    {
        openDialog();
        createAndSelect();
        QElapsedTimer timer;
        timer.start();
        // init spins for ever; the try must return within 5 s and report the interruption.
        tryText(script("loops", true).replace("function init() end", "function init() while true do end end"));
        QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(list()->currentItem()->text(), QStringLiteral("# Script Error #"));
        QVERIFY(compileText().contains("script interrupted"));

        // Here init returns and process spins, so the try succeeds and the thread keeps running.
        tryText(script("spins", true).replace("function process() end", "function process() while true do end end"));
        QCOMPARE(list()->currentItem()->text(), QStringLiteral("spins"));
        const QString uuid = list()->currentItem()->data(DlgLuaScriptEditor::uuidRole).toString();
        QVERIFY(threadOf(uuid)->isRunning());
        timer.restart();
        // The next try must stop the spinning thread within 5 s.
        tryText(script("calm", false));
        QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(list()->currentItem()->text(), QStringLiteral("calm"));
        QVERIFY(!threadOf(uuid)->isRunning());
    }

    void stopButtonStopsTheScript()
    {
        openDialog();
        const QString uuid = createAndSelect();
        QVERIFY(threadOf(uuid)->isRunning());
        click(editor(), "btnStop");
        // Checked right after the click: the stop has taken effect by the time the click returns.
        QVERIFY(!threadOf(uuid)->isRunning());
        QVERIFY(compileText().endsWith("\nScript stopped."));
    }

    // The window does nothing without the component, and never outlives it badly.
    void withoutScriptsComponent()
    {
        openDialog();
        createAndSelect();
        // The component stops while the dialog stays open.
        stopScripts();
        click(m_dialog, "btnScriptCreate");
        boxes().asked.clear();
        click(m_dialog, "btnScriptDelete");
        // No box is asked and the entry stays.
        QVERIFY(boxes().asked.isEmpty());
        QCOMPARE(list()->count(), 1);
        // Run and Save are clicked with no component; the test only needs them to return.
        click(editor(), "btnRun");
        click(editor(), "btnSave");
        delete m_dialog;

        // A dialog opened with no component lists nothing and cannot create.
        openDialog();
        QCOMPARE(list()->count(), 0);
        click(m_dialog, "btnScriptCreate");
        QCOMPARE(list()->count(), 0);
    }
};

QTEST_MAIN(TestDlgLuaScriptEditor)
#include "tst_dlgluascripteditor.moc"
