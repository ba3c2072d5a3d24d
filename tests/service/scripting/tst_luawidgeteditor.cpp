/*
 * Qt Test suite that drives a LuaWidgetEditor panel through its public slots, tool buttons and key
 * clicks, then checks the form layout, the status label, the two message panes, the emitted
 * signals and the files read or written. File dialogs are answered by an installed callback that
 * records each request in m_asked and returns m_nextName, so a test sets m_nextName before
 * clicking a button, and an empty name acts as a cancelled dialog. Message boxes are answered from
 * the queue in boxes(). The settings file lives in the temporary directory and is deleted before
 * every test, so a working folder saved by one test is never seen by the next.
 */
#include "WidgetTestSupport.h"
#include "support/FormCheck.h"
#include "common/Config.h"
#include "platform/FileDialog.h"
#include "service/scripting/LuaTextEditor.h"
#include "service/scripting/LuaWidgetEditor.h"

#include <QBoxLayout>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

using namespace WidgetTestSupport;

namespace {

// Arguments of one file-dialog request, kept so tests can check the caption, starting folder and
// filter the editor passed.
struct Answer
{
    FileDialog::Kind kind;
    QString caption;
    QString dir;
    QString filter;
};

} // namespace

class TestLuaWidgetEditor : public QObject
{
    Q_OBJECT

private:
    // Holds the scripts written by the tests and the settings file; QTemporaryDir deletes it when
    // the test object is destroyed.
    QTemporaryDir m_dir;
    // Every dialog request since the last init(), in the order asked.
    QList<Answer> m_asked;
    // Returned by the next dialog; empty means the user cancelled.
    QString m_nextName;

    // Looks a widget up by object name; when none matches it logs the name and returns nullptr, so
    // the log shows which widget the form lacked.
    template<typename T>
    T *child(LuaWidgetEditor &panel, const char *name)
    {
        T *widget = panel.findChild<T *>(name);
        if (!widget)
            qWarning("missing %s", name);
        return widget;
    }

    // Returns the full path written, or an empty string if the file cannot be opened or is written
    // only in part.
    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        QFile file(m_dir.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return QString();
        return file.fileName();
    }

    // Plain text of a message pane, without the colours the editor applies.
    QString paneText(LuaWidgetEditor &panel, const char *name)
    {
        return child<QTextEdit>(panel, name)->toPlainText();
    }

    // lbState is where the editor reports the cursor position, the font size and the outcome of
    // loads.
    QString state(LuaWidgetEditor &panel) { return child<QLabel>(panel, "lbState")->text(); }

private slots:
    // Runs once before all tests. Icons must be registered for the sameIcon checks in form(), and
    // answerBoxes() installs the message-box responder that cleanupTestCase() removes again.
    void initTestCase()
    {
        QVERIFY(registerIcons());
        answerBoxes();
        // Points the settings at the temporary directory, so the working folder the editor stores
        // lands there.
        Config::instance()->fileName = m_dir.filePath("VeService.ini");
        // The lambda captures this, which is why cleanupTestCase() clears it before the test
        // object goes away.
        FileDialog::setAnswerer([this](FileDialog::Kind kind, const QString &caption, const QString &dir,
                                       const QString &filter) {
            m_asked.append({kind, caption, dir, filter});
            return m_nextName;
        });
    }

    void cleanupTestCase()
    {
        FileDialog::setAnswerer({});
        MessageBox::setResponder({});
    }

    // Runs before each test: it forgets earlier dialog requests, cancels by default and removes
    // the settings file, so the first Open in a test starts with no saved folder.
    void init()
    {
        m_asked.clear();
        m_nextName.clear();
        QFile::remove(Config::instance()->fileName);
    }

    // Checks the built form against fixed values: object tree, grid cells, spacing, fonts, icons,
    // tooltips and pane settings.
    void form()
    {
        LuaWidgetEditor panel;
        QCOMPARE(panel.objectName(), QStringLiteral("LuaWidgetEditor"));
        QCOMPARE(panel.size(), QSize(436, 319));
        QCOMPARE(panel.windowTitle(), QStringLiteral("Form"));
        QCOMPARE(panel.font().family(), QStringLiteral("Consolas"));
        QCOMPARE(panel.font().pointSize(), 9);

        // Each entry gives object name, class, parent and, for layout children, the grid row and
        // column; the last list names objects that must not exist. The result lists each mismatch,
        // and an empty list means the form matches.
        const QStringList wrong = FormCheck::check(
            &panel,
            {
                {"LuaWidgetEditor", "QWidget", nullptr},
                {"gridLayout_2", "QGridLayout", "LuaWidgetEditor"},
                {"lbFileName", "QLabel", "gridLayout_2", 0, 0},
                {"horizontalLayout", "QHBoxLayout", "gridLayout_2", 1, 0},
                {"textEditor", "LuaTextEditor", "gridLayout_2", 2, 0},
                {"lbState", "QLabel", "gridLayout_2", 3, 0},
                {"line3", "QFrame", "gridLayout_2", 4, 0},
                {"tabMsg", "QTabWidget", "gridLayout_2", 5, 0},
                {"tabMsgCompile", "QWidget", "tabMsg"},
                {"gridLayout", "QGridLayout", "tabMsgCompile"},
                {"textCompile", "QTextEdit", "gridLayout", 0, 0},
                {"tabMsgDebug", "QWidget", "tabMsg"},
                {"gridLayout_3", "QGridLayout", "tabMsgDebug"},
                {"textDebug", "QTextEdit", "gridLayout_3", 0, 0},
            },
            {"textEdit", "btnLoad", "tabMsgInfo"});
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join('\n')));
        auto *grid = qobject_cast<QGridLayout *>(panel.layout());
        // Six items, one per grid row 0 to 5 in the table above.
        QCOMPARE(grid->count(), 6);
        QCOMPARE(grid->spacing(), 4);
        QCOMPARE(grid->contentsMargins(), QMargins(6, 6, 6, 6));

        auto *buttons = panel.findChild<QHBoxLayout *>("horizontalLayout");
        QCOMPARE(buttons->spacing(), 0);
        // Expected contents of the button row in layout order; the null entry marks the spacer
        // between the file buttons and Stop and Run.
        const struct
        {
            const char *name;
            const char *icon;
            const char *tip;
        } tools[] = {
            {"btnNew", ":/FeatherIcons/file.svg", "New"},
            {"btnOpen", ":/FeatherIcons/folder.svg", "Open from file"},
            {"btnSave", ":/FeatherIcons/save.svg", "Save to file"},
            {"btnImport", ":/FeatherIcons/download.svg", "Import from file"},
            {"btnExport", ":/FeatherIcons/upload.svg", "Export to file"},
            {"btnSnapshot", ":/FeatherIcons/camera.svg", "Export to file"},
            {nullptr, nullptr, nullptr},
            {"btnStop", ":/FeatherIcons/pause.svg", "Stop script"},
            {"btnRun", ":/FeatherIcons/play.svg", "Run script !"},
        };
        // Six file buttons, one spacer and two run buttons.
        QCOMPARE(buttons->count(), 9);
        for (int i = 0; i < 9; ++i) {
            QLayoutItem *item = buttons->itemAt(i);
            // A null name means this slot must hold an expanding spacer instead of a button.
            if (!tools[i].name) {
                QVERIFY(item->spacerItem());
                QCOMPARE(item->spacerItem()->sizeHint(), QSize(40, 20));
                QCOMPARE(item->spacerItem()->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
                continue;
            }
            auto *button = qobject_cast<QToolButton *>(item->widget());
            QVERIFY2(button && button->objectName() == tools[i].name, tools[i].name);
            QCOMPARE(button->toolTip(), QString::fromLatin1(tools[i].tip));
            QCOMPARE(button->iconSize(), QSize(24, 24));
            // Compares against the icon loaded from the resource path registered in
            // initTestCase().
            QVERIFY2(sameIcon(button->icon(), tools[i].icon), tools[i].name);
        }

        auto *editor = child<LuaTextEditor>(panel, "textEditor");
        QCOMPARE(editor->font().pointSize(), 8);
        QCOMPARE(editor->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
        QCOMPARE(editor->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
        QCOMPARE(child<QLabel>(panel, "lbState")->alignment(), Qt::AlignRight | Qt::AlignVCenter);
        QCOMPARE(child<QLabel>(panel, "lbFileName")->font().family(), QStringLiteral("Tahoma"));

        auto *tabs = child<QTabWidget>(panel, "tabMsg");
        QCOMPARE(tabs->count(), 2);
        QCOMPARE(tabs->widget(0)->objectName(), QStringLiteral("tabMsgCompile"));
        QCOMPARE(tabs->tabText(0), QStringLiteral("Compile"));
        QCOMPARE(tabs->widget(1)->objectName(), QStringLiteral("tabMsgDebug"));
        QCOMPARE(tabs->tabText(1), QStringLiteral("Debug"));
        QCOMPARE(tabs->currentIndex(), 0);
        // Both message panes share these settings.
        for (const char *name : {"textCompile", "textDebug"}) {
            auto *pane = child<QTextEdit>(panel, name);
            QVERIFY(pane->isReadOnly());
            QCOMPARE(pane->frameShape(), QFrame::NoFrame);
            QCOMPARE(pane->maximumHeight(), 100);
        }
    }

    // Mode 0 shows the file name label and Open button, and each nonzero mode tried (1 and 7)
    // hides them; mode() returns the value exactly as set. The panel must be shown, because
    // isVisible() is false for widgets of an unshown window.
    void modes()
    {
        LuaWidgetEditor panel;
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        QCOMPARE(panel.mode(), 0);
        QVERIFY(child<QLabel>(panel, "lbFileName")->isVisible());
        QVERIFY(child<QToolButton>(panel, "btnOpen")->isVisible());
        panel.setMode(1);
        QVERIFY(!child<QLabel>(panel, "lbFileName")->isVisible());
        QVERIFY(!child<QToolButton>(panel, "btnOpen")->isVisible());
        panel.setMode(7);
        QCOMPARE(panel.mode(), 7);
        QVERIFY(!child<QToolButton>(panel, "btnOpen")->isVisible());
        panel.setMode(0);
        QVERIFY(child<QToolButton>(panel, "btnOpen")->isVisible());
    }

    // Only the exact text "<CLEAR>" empties the debug pane, whether or not the message is valid;
    // other case or a blank before or after makes it an ordinary line.
    void debugClearRule_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<bool>("clears");
        QTest::newRow("exact, valid") << "<CLEAR>" << true << true;
        QTest::newRow("exact, invalid") << "<CLEAR>" << false << true;
        QTest::newRow("lower case") << "<clear>" << true << false;
        QTest::newRow("leading blank") << " <CLEAR>" << true << false;
        QTest::newRow("trailing blank") << "<CLEAR> " << true << false;
    }

    void debugClearRule()
    {
        QFETCH(QString, message);
        QFETCH(bool, valid);
        QFETCH(bool, clears);
        LuaWidgetEditor panel;
        auto *tabs = child<QTabWidget>(panel, "tabMsg");
        // The first message switches to the Debug tab; going back to tab 0 lets the test see
        // whether the second message switches again.
        panel.slotScriptDebug(true, "first line");
        QCOMPARE(tabs->currentIndex(), 1);
        tabs->setCurrentIndex(0);
        panel.slotScriptDebug(valid, message);
        // A clear empties the pane and leaves the tab where it was.
        if (clears) {
            QCOMPARE(paneText(panel, "textDebug"), QString());
            QCOMPARE(tabs->currentIndex(), 0);
        } else {
            const QStringList lines = paneText(panel, "textDebug").split('\n');
            QCOMPARE(lines.size(), 2);
            QVERIFY(lines.at(1).endsWith("] " + message));
            QCOMPARE(tabs->currentIndex(), 1);
        }
    }

    // Debug messages are added as plain text, so markup and entities show literally; valid ones
    // are black, invalid ones red, and the view follows the end.
    void debugLines()
    {
        LuaWidgetEditor panel;
        panel.slotScriptDebug(true, "<b>not bold</b> &lt;");
        panel.slotScriptDebug(false, "failed");
        auto *pane = child<QTextEdit>(panel, "textDebug");
        const QStringList lines = pane->toPlainText().split('\n');
        QCOMPARE(lines.size(), 2);
        // "[mm:ss.zzz] " then the message, shown as it was sent.
        QVERIFY(QRegularExpression("^\\[\\d\\d:\\d\\d\\.\\d\\d\\d\\] <b>not bold</b> &lt;$").match(lines.at(0)).hasMatch());
        // The format at the end of a block is that of its last character, which tells the colour
        // that line was written in.
        QTextCursor cursor(pane->document()->findBlockByNumber(0));
        cursor.movePosition(QTextCursor::EndOfBlock);
        QCOMPARE(cursor.charFormat().foreground().color(), QColor(Qt::black));
        cursor = QTextCursor(pane->document()->findBlockByNumber(1));
        cursor.movePosition(QTextCursor::EndOfBlock);
        QCOMPARE(cursor.charFormat().foreground().color(), QColor(Qt::red));
        // characterCount() counts the closing paragraph separator, so the last cursor position is
        // one less.
        QCOMPARE(pane->textCursor().position(), pane->document()->characterCount() - 1);
    }

    // A script result empties the debug pane and returns to the Compile tab whether the run was
    // valid or not.
    void resultClearsDebug_data()
    {
        QTest::addColumn<bool>("valid");
        QTest::newRow("valid") << true;
        QTest::newRow("invalid") << false;
    }

    void resultClearsDebug()
    {
        QFETCH(bool, valid);
        LuaWidgetEditor panel;
        panel.slotScriptDebug(true, "something");
        panel.slotScriptResult(valid, "OK! Valid Script.");
        QCOMPARE(paneText(panel, "textDebug"), QString());
        QCOMPARE(child<QTabWidget>(panel, "tabMsg")->currentIndex(), 0);
        auto *pane = child<QTextEdit>(panel, "textCompile");
        const QStringList lines = pane->toPlainText().split('\n');
        QCOMPARE(lines.size(), 2);
        // The result is written as two lines: the run time, then the message.
        QVERIFY(QRegularExpression("^Executed at: \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$").match(lines.at(0)).hasMatch());
        QCOMPARE(lines.at(1), QStringLiteral("OK! Valid Script."));
        QTextCursor cursor(pane->document());
        cursor.movePosition(QTextCursor::End);
        // The final text is dark green for a valid script and red for an invalid one.
        QCOMPARE(cursor.charFormat().foreground().color(), valid ? QColor(Qt::darkGreen) : QColor(Qt::red));
    }

    // Ctrl+Minus shrinks and Ctrl+Plus or Ctrl+Equal grows the editor font by one point, held
    // between 8 and 48: 8 down stays 8, 48 up stays 48, 10 goes to 11 or 9.
    void fontSizeClamps_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("expected");
        QTest::newRow("8 down") << 8 << int(Qt::Key_Minus) << 8;
        QTest::newRow("48 up") << 48 << int(Qt::Key_Plus) << 48;
        QTest::newRow("10 up") << 10 << int(Qt::Key_Equal) << 11;
        QTest::newRow("10 down") << 10 << int(Qt::Key_Minus) << 9;
    }

    void fontSizeClamps()
    {
        QFETCH(int, start);
        QFETCH(int, key);
        QFETCH(int, expected);
        LuaWidgetEditor panel;
        QFont font = panel.textEditor()->font();
        font.setPointSize(start);
        panel.textEditor()->setFont(font);
        // The key is kept as int in the data table and cast back to Qt::Key for the click.
        QTest::keyClick(panel.textEditor(), Qt::Key(key), Qt::ControlModifier);
        QCOMPARE(panel.textEditor()->font().pointSize(), expected);
        QCOMPARE(state(panel), QStringLiteral("Font Size = %1").arg(expected));
    }

    // The status gives 1-based row and column, each padded to three places. The end of "ab\ncd"
    // lies after "d", offset 2 in the second line, so Row 2, Col 3.
    void cursorPosition()
    {
        LuaWidgetEditor panel;
        panel.setScript("ab\ncd");
        panel.textEditor()->moveCursor(QTextCursor::End);
        QCOMPARE(state(panel), QStringLiteral("Row:   2, Col:   3"));
        panel.textEditor()->moveCursor(QTextCursor::Start);
        QCOMPARE(state(panel), QStringLiteral("Row:   1, Col:   1"));
    }

    // In mode 1, Save opens no dialog: it emits the editor text, makes it the held script and
    // loads nothing.
    void saveInEmbeddedModeEmitsTheEditorText()
    {
        LuaWidgetEditor panel;
        panel.setMode(1);
        panel.setScript("old");
        panel.textEditor()->setPlainText("typed, never run");
        QSignalSpy saves(&panel, &LuaWidgetEditor::signalScriptSave);
        QSignalSpy loads(&panel, &LuaWidgetEditor::signalScriptLoad);
        QTest::mouseClick(child<QToolButton>(panel, "btnSave"), Qt::LeftButton);
        QCOMPARE(saves.count(), 1);
        QCOMPARE(saves.first().first().toString(), QStringLiteral("typed, never run"));
        QCOMPARE(panel.script(), QStringLiteral("typed, never run"));
        QCOMPARE(loads.count(), 0);
        QVERIFY(m_asked.isEmpty());

        // Ctrl+S saves, then runs.
        panel.textEditor()->setPlainText("second");
        // Ctrl+S saves the same way and then emits a load of the same text.
        QTest::keyClick(panel.textEditor(), Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(saves.count(), 2);
        QCOMPARE(saves.last().first().toString(), QStringLiteral("second"));
        QCOMPARE(loads.count(), 1);
        QCOMPARE(loads.first().first().toString(), QStringLiteral("second"));
        QCOMPARE(state(panel), QStringLiteral("Saved and RUN . . ."));
    }

    // File mode asks for a name, writes the editor's text, and reports the
    // held script, which may differ from what was written.
    void saveInFileMode()
    {
        LuaWidgetEditor panel;
        panel.setScript("held");
        // The accented letter checks that the file is written as UTF-8.
        panel.textEditor()->setPlainText("written é");
        m_nextName = m_dir.filePath("saved.lua");
        QSignalSpy names(&panel, &LuaWidgetEditor::signalFileName);
        QSignalSpy saves(&panel, &LuaWidgetEditor::signalScriptSave);
        QTest::mouseClick(child<QToolButton>(panel, "btnSave"), Qt::LeftButton);
        QCOMPARE(m_asked.size(), 1);
        QCOMPARE(m_asked.first().kind, FileDialog::Save);
        QCOMPARE(m_asked.first().caption, QStringLiteral("Save Gauge Script"));
        // With no file name yet, the default name is passed as the dialog's starting path.
        QCOMPARE(m_asked.first().dir, QStringLiteral("script.lua"));
        QCOMPARE(m_asked.first().filter, QStringLiteral("Lua Script file (*.lua)"));
        QCOMPARE(names.count(), 1);
        QCOMPARE(panel.fileName(), m_nextName);
        // The save signal carries the held script, not the text just written.
        QCOMPARE(saves.first().first().toString(), QStringLiteral("held"));
        QFile file(m_nextName);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(file.readAll()), QStringLiteral("written é"));

        // Cancelled: still the name signal (empty) and the save signal, nothing written.
        LuaWidgetEditor other;
        // An empty name answers the dialog as cancelled.
        m_nextName.clear();
        QSignalSpy otherNames(&other, &LuaWidgetEditor::signalFileName);
        QSignalSpy otherSaves(&other, &LuaWidgetEditor::signalScriptSave);
        QTest::mouseClick(other.findChild<QToolButton *>("btnSave"), Qt::LeftButton);
        QCOMPARE(otherNames.count(), 1);
        QCOMPARE(otherNames.first().first().toString(), QString());
        QCOMPARE(otherSaves.count(), 1);
    }

    // Opening replaces the editor text, turning CRLF into LF, makes it the held script, emits one
    // load and stores the file's folder, ending in '/', as the working folder.
    void openReadsAFile()
    {
        LuaWidgetEditor panel;
        m_nextName = writeFile("good.lua", "-- good\r\nx = 1\n");
        QSignalSpy loads(&panel, &LuaWidgetEditor::signalScriptLoad);
        QTest::mouseClick(child<QToolButton>(panel, "btnOpen"), Qt::LeftButton);
        QCOMPARE(m_asked.first().caption, QStringLiteral("Load LUA Script:"));
        // No folder is stored yet, since init() removed the settings file.
        QCOMPARE(m_asked.first().dir, QString());
        QCOMPARE(m_asked.first().filter, QStringLiteral("LUA Script (*.lua)"));
        QCOMPARE(panel.textEditor()->toPlainText(), QStringLiteral("-- good\nx = 1\n"));
        QCOMPARE(panel.script(), panel.textEditor()->toPlainText());
        QCOMPARE(loads.count(), 1);
        QCOMPARE(Config::instance()->getString("LuaWidgetEditor.DirectoryWork", "?"), m_dir.path() + '/');

        // The next Open starts in that folder.
        m_nextName.clear();
        QTest::mouseClick(child<QToolButton>(panel, "btnOpen"), Qt::LeftButton);
        QCOMPARE(m_asked.last().dir, m_dir.path() + '/');
    }

    // What cannot be read as a script leaves the editor as it was; Open still
    // takes the name and the folder.
    void openOfAFileThatIsNoScript_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("status");
        // For a folder or a missing file no message replaces the status, so it still shows the
        // cursor after "kept": Row 1, Col 5.
        QTest::newRow("unreadable (a folder)") << "folder.lua" << QByteArray() << "Row:   1, Col:   5";
        QTest::newRow("missing") << "missing.lua" << QByteArray() << "Row:   1, Col:   5";
        // Bytes that are not valid UTF-8 are refused.
        QTest::newRow("not UTF-8") << "latin1.lua" << QByteArray("x = '\xe9t\xe9'\n") << "Not loaded: the file is not UTF-8 text";
        // One byte over maxScriptFileBytes is refused.
        QTest::newRow("too large") << "large.lua" << QByteArray(LuaWidgetEditor::maxScriptFileBytes + 1, 'x')
                                   << "Not loaded: the file is larger than 2048 KiB";
    }

    void openOfAFileThatIsNoScript()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, status);
        QString path = m_dir.filePath(name);
        // A folder is made in place of a file, a missing file leaves the path pointing at nothing,
        // and the rest are written.
        if (name.startsWith("folder"))
            QVERIFY(QDir(m_dir.path()).mkpath(name));
        else if (!bytes.isEmpty())
            path = writeFile(name, bytes);

        LuaWidgetEditor panel;
        panel.setScript("kept");
        panel.textEditor()->moveCursor(QTextCursor::End);
        m_nextName = path;
        QSignalSpy loads(&panel, &LuaWidgetEditor::signalScriptLoad);
        QSignalSpy names(&panel, &LuaWidgetEditor::signalFileName);
        QTest::mouseClick(child<QToolButton>(panel, "btnOpen"), Qt::LeftButton);
        QCOMPARE(panel.textEditor()->toPlainText(), QStringLiteral("kept"));
        QCOMPARE(panel.script(), QStringLiteral("kept"));
        QCOMPARE(loads.count(), 0);
        // The name is still taken and signalled, and the folder stored, even though nothing was
        // loaded.
        QCOMPARE(names.count(), 1);
        QCOMPARE(child<QLabel>(panel, "lbFileName")->text(), path);
        QCOMPARE(Config::instance()->getString("LuaWidgetEditor.DirectoryWork", "?"), m_dir.path() + '/');
        QCOMPARE(state(panel), status);

        // Import of the same file is skipped the same way.
        m_nextName = path;
        QTest::mouseClick(child<QToolButton>(panel, "btnImport"), Qt::LeftButton);
        QCOMPARE(panel.textEditor()->toPlainText(), QStringLiteral("kept"));
        QCOMPARE(loads.count(), 0);
    }

    // Import loads text and Export writes it without touching the file name: neither emits
    // signalFileName.
    void importAndExportLeaveTheFileName()
    {
        LuaWidgetEditor panel;
        m_nextName = writeFile("import.lua", "imported = true\n");
        QSignalSpy loads(&panel, &LuaWidgetEditor::signalScriptLoad);
        QSignalSpy names(&panel, &LuaWidgetEditor::signalFileName);
        QTest::mouseClick(child<QToolButton>(panel, "btnImport"), Qt::LeftButton);
        QCOMPARE(m_asked.last().caption, QStringLiteral("Import LUA Script"));
        QCOMPARE(m_asked.last().dir, QString());
        QCOMPARE(m_asked.last().filter, QStringLiteral("Import LUA Script (*.lua)"));
        // Import puts the file text in the editor and emits one load.
        QCOMPARE(panel.textEditor()->toPlainText(), QStringLiteral("imported = true\n"));
        QCOMPARE(loads.count(), 1);
        QCOMPARE(names.count(), 0);
        QCOMPARE(panel.fileName(), QString());

        panel.textEditor()->setPlainText("exported = 1\n");
        m_nextName = m_dir.filePath("export.lua");
        QTest::mouseClick(child<QToolButton>(panel, "btnExport"), Qt::LeftButton);
        QCOMPARE(m_asked.last().caption, QStringLiteral("Export LUA Script"));
        // Export proposes the same default name as Save when no file name is set.
        QCOMPARE(m_asked.last().dir, QStringLiteral("script.lua"));
        QCOMPARE(m_asked.last().filter, QStringLiteral("Export LUA Script file (*.lua)"));
        QFile file(m_nextName);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Compared as raw bytes, so the file holds exactly the editor text.
        QCOMPARE(file.readAll(), QByteArray("exported = 1\n"));
        QCOMPARE(loads.count(), 1);
        QCOMPARE(names.count(), 0);
    }

    // Run emits the editor text and makes it the held script.
    void runEmitsTheEditorText()
    {
        LuaWidgetEditor panel;
        panel.textEditor()->setPlainText("x = 2");
        QSignalSpy loads(&panel, &LuaWidgetEditor::signalScriptLoad);
        QTest::mouseClick(child<QToolButton>(panel, "btnRun"), Qt::LeftButton);
        QCOMPARE(loads.count(), 1);
        QCOMPARE(loads.first().first().toString(), QStringLiteral("x = 2"));
        QCOMPARE(panel.script(), QStringLiteral("x = 2"));
    }

    // New asks first. Both answers clear the file name and emit signalFileName; only Yes puts the
    // template in the editor, and neither changes the held script or loads anything.
    void newAsks()
    {
        LuaWidgetEditor panel;
        panel.setTemplate("template text");
        panel.setScript("mine");
        m_nextName = writeFile("n.lua", "from file");
        QTest::mouseClick(child<QToolButton>(panel, "btnOpen"), Qt::LeftButton);
        QCOMPARE(panel.fileName(), m_nextName);
        QSignalSpy names(&panel, &LuaWidgetEditor::signalFileName);
        QSignalSpy loads(&panel, &LuaWidgetEditor::signalScriptLoad);

        // boxes().answers is consumed one answer per box; boxes().asked records "title|text".
        boxes().answers = {QMessageBox::No};
        QTest::mouseClick(child<QToolButton>(panel, "btnNew"), Qt::LeftButton);
        QCOMPARE(boxes().asked.last(), QStringLiteral("Lua Editor|Would you like to create a new script ?"));
        QCOMPARE(panel.fileName(), QString());
        QCOMPARE(names.count(), 1);
        QCOMPARE(panel.textEditor()->toPlainText(), QStringLiteral("from file"));

        boxes().answers = {QMessageBox::Yes};
        QTest::mouseClick(child<QToolButton>(panel, "btnNew"), Qt::LeftButton);
        QCOMPARE(panel.textEditor()->toPlainText(), QStringLiteral("template text"));
        QCOMPARE(panel.script(), QStringLiteral("from file"));
        QCOMPARE(loads.count(), 0);
    }

    // The picture name follows the first "gauge.header.image" that has a colon after it, blanks
    // around the colon and name trimmed; "imagery" has no colon, so no snapshot is asked for.
    void snapshot_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("picture");
        QTest::newRow("blanks around") << "-- gauge.header.image : altimeter.png   \nx = 1" << "altimeter.png";
        QTest::newRow("first of two") << "gauge.header.image:a.png\ngauge.header.image:b.png" << "a.png";
        QTest::newRow("none") << "x = 1\n-- gauge.header.imagery" << "";
    }

    void snapshot()
    {
        QFETCH(QString, text);
        QFETCH(QString, picture);
        LuaWidgetEditor panel;
        panel.textEditor()->setPlainText(text);
        QSignalSpy shots(&panel, &LuaWidgetEditor::signalTakeSnapshot);
        QTest::mouseClick(child<QToolButton>(panel, "btnSnapshot"), Qt::LeftButton);
        if (picture.isEmpty()) {
            QCOMPARE(shots.count(), 0);
            return;
        }
        QCOMPARE(shots.count(), 1);
        QCOMPARE(shots.first().at(0).toString(), picture);
        // The snapshot is asked for at 256 by 256.
        QCOMPARE(shots.first().at(1).toInt(), 256);
        QCOMPARE(shots.first().at(2).toInt(), 256);
    }

    // Stop only emits signalScriptStop, once per click.
    void stopButtonAsksTheEmbedder()
    {
        LuaWidgetEditor panel;
        QSignalSpy stops(&panel, &LuaWidgetEditor::signalScriptStop);
        QTest::mouseClick(child<QToolButton>(panel, "btnStop"), Qt::LeftButton);
        QCOMPARE(stops.count(), 1);
    }
};

// QTEST_MAIN creates a full application object, which the widget tests need.
QTEST_MAIN(TestLuaWidgetEditor)
#include "tst_luawidgeteditor.moc"
