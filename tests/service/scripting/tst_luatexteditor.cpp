/*
 * Tests the script editor: LuaCompleter's word list, Ctrl+Space completion in LuaTextEditor, key
 * chords that emit saveAndRun and fontSize, and the highlighter's formats read back from block
 * layouts. Further tests cover the block-comment state across lines, the current-line highlight,
 * the fixed-width line-number gutter, and which editor a completer inserts into. Tests that need
 * popups, focus or painting show the editor and wait for it to be exposed first.
 */
#include "service/scripting/LuaCompleter.h"
#include "service/scripting/LuaHighLighter.h"
#include "service/scripting/LuaTextEditor.h"

#include <QAbstractItemView>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

namespace {

// Returns the format of the first layout range that covers the position, or a default format; a
// default format has no foreground property, and the tests check for that to mean "not coloured".
QTextCharFormat formatAt(const QTextDocument *document, int blockNumber, int position)
{
    const QTextBlock block = document->findBlockByNumber(blockNumber);
    const QList<QTextLayout::FormatRange> ranges = block.layout()->formats();
    for (const QTextLayout::FormatRange &range : ranges)
        if (position >= range.start && position < range.start + range.length)
            return range.format;
    return QTextCharFormat();
}

// Counts the focus-in events a widget gets once another object has begun to
// be destroyed.
class FocusInAfterDestroyed : public QObject
{
public:
    explicit FocusInAfterDestroyed(QObject *dying)
    {
        // QObject emits destroyed at the start of its destruction, so from then on every focus-in
        // the filter sees is counted.
        connect(dying, &QObject::destroyed, this, [this] { m_dying = true; });
    }

    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (m_dying && event->type() == QEvent::FocusIn)
            ++count;
        // The filter only counts events and never consumes them.
        return false;
    }

private:
    bool m_dying = false;
};

} // namespace

class TestLuaTextEditor : public QObject
{
    Q_OBJECT

private slots:
    void wordListIsSortedForTheCompleter()
    {
        const QStringList &words = LuaCompleter::words();
        QStringList sorted = words;
        // A stable sort with a case-insensitive comparison must leave the list unchanged, so words
        // that differ only in case must already be in their listed order.
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
        QCOMPARE(words, sorted);
        QStringList unique = words;
        QCOMPARE(unique.removeDuplicates(), 0);
        QVERIFY(words.contains("MathConvertion:psf_to_psi()"));
        QCOMPARE(words.first(), QStringLiteral("and"));
        QCOMPARE(words.last(), QStringLiteral("while"));
        // The classes are offered, the engine's own extras are not.
        for (const char *word : {"VarNode", "SoundWav", "MathPID", "MathSmooth", "local", "function"})
            QVERIFY2(words.contains(word), word);
    }

    // Ctrl+Space after "mathax" offers MathAxis; taking it adds only the
    // missing letters and keeps what was typed in its own case.
    void completesTheWordUnderTheCursor()
    {
        LuaTextEditor editor;
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        // Ctrl+Space takes the word before the cursor as the prefix and matches it regardless of
        // case, so "mathax" finds MathAxis.
        QTest::keyClicks(&editor, "x = mathax");
        QTest::keyClick(&editor, Qt::Key_Space, Qt::ControlModifier);
        QAbstractItemView *popup = editor.completer()->popup();
        QVERIFY(popup->isVisible());
        QCOMPARE(editor.completer()->completionPrefix(), QStringLiteral("mathax"));
        QCOMPARE(popup->currentIndex().data().toString(), QStringLiteral("MathAxis"));

        // Return is the popup's: it takes the word and adds no line break.
        QTest::keyClick(&editor, Qt::Key_Return);
        QCOMPARE(editor.toPlainText(), QStringLiteral("x = mathax"));
        QTest::keyClick(popup, Qt::Key_Return);
        QCOMPARE(editor.toPlainText(), QStringLiteral("x = mathaxis"));
        // Position 12 is the end of "x = mathaxis": only "is" was added after the typed letters.
        QCOMPARE(editor.textCursor().position(), 12);
    }

    void emptyDocumentOffersTheWholeList()
    {
        LuaTextEditor editor;
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        // A prefix left over from before is replaced by the text before the cursor, which is empty
        // here, so the whole list is offered with the first row current.
        editor.completer()->setCompletionPrefix("xyz");
        QTest::keyClick(&editor, Qt::Key_Space, Qt::ControlModifier);
        QVERIFY(editor.completer()->popup()->isVisible());
        QCOMPARE(editor.completer()->completionPrefix(), QString());
        QCOMPARE(editor.completer()->completionCount(), int(LuaCompleter::words().size()));
        QCOMPARE(editor.completer()->popup()->currentIndex().row(), 0);
    }

    // Closing an editor with its completion popup open gives the focus back
    // to the editor: that must happen while its completer is still whole.
    void closingWithThePopupOpen()
    {
        // Allocated on the heap so that it can be deleted while its popup is still open.
        auto *editor = new LuaTextEditor;
        FocusInAfterDestroyed watch(editor->completer());
        editor->show();
        QVERIFY(QTest::qWaitForWindowExposed(editor));
        QTest::keyClick(editor, Qt::Key_Space, Qt::ControlModifier);
        QVERIFY(editor->completer()->popup()->isVisible());
        editor->installEventFilter(&watch);
        delete editor;
        // Zero means no focus-in reached the editor after its completer began to be destroyed.
        QCOMPARE(watch.count, 0);
    }

    // Ctrl+S with or without Shift emits saveAndRun once. Plus or equal steps the font by +1, and
    // minus or underscore by -1, with Shift included where the key needs it. A plain S is ordinary
    // typing.
    void chords_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("saves");
        QTest::addColumn<int>("fontStep");
        const int ctrl = Qt::ControlModifier;
        const int ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
        QTest::newRow("ctrl+s") << int(Qt::Key_S) << ctrl << 1 << 0;
        QTest::newRow("ctrl+shift+s") << int(Qt::Key_S) << ctrlShift << 1 << 0;
        QTest::newRow("ctrl+plus") << int(Qt::Key_Plus) << ctrlShift << 0 << 1;
        QTest::newRow("ctrl+equal") << int(Qt::Key_Equal) << ctrl << 0 << 1;
        QTest::newRow("ctrl+minus") << int(Qt::Key_Minus) << ctrl << 0 << -1;
        QTest::newRow("ctrl+underscore") << int(Qt::Key_Underscore) << ctrlShift << 0 << -1;
        QTest::newRow("plain s types") << int(Qt::Key_S) << 0 << 0 << 0;
    }

    void chords()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, saves);
        QFETCH(int, fontStep);
        LuaTextEditor editor;
        QSignalSpy saveSpy(&editor, &LuaTextEditor::saveAndRun);
        QSignalSpy fontSpy(&editor, &LuaTextEditor::fontSize);
        QTest::keyClick(&editor, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(saveSpy.count(), saves);
        QCOMPARE(fontSpy.count(), fontStep ? 1 : 0);
        // fontSize carries its step as int8_t; the text stays empty exactly when the editor took
        // the chord.
        if (fontStep)
            QCOMPARE(int(fontSpy.first().first().value<int8_t>()), fontStep);
        // A chord the editor takes leaves the text alone.
        QCOMPARE(editor.toPlainText().isEmpty(), saves || fontStep);
    }

    void colours_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("at");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<bool>("italic");
        // Keywords are (161, 161, 0) and bold; a word directly followed by '(' is a call, (36,
        // 110, 163) and italic; an invalid colour means no foreground is expected at all.
        const QColor keyword(161, 161, 0);
        const QColor function(36, 110, 163);
        const QColor none;
        QTest::newRow("local") << "local x = 1" << "local" << keyword << true << false;
        QTest::newRow("return") << "return x" << "return" << keyword << true << false;
        // Keywords match whole words only, so "localx" stays plain.
        QTest::newRow("localx is no keyword") << "localx = 1" << "localx" << none << false << false;
        QTest::newRow("Q class") << "w = QWidget" << "QWidget" << QColor(Qt::darkMagenta) << true << false;
        QTest::newRow("comment") << "x = 1 -- a remark" << "remark" << QColor(Qt::darkGreen) << false << false;
        QTest::newRow("code before a comment") << "x = 1 -- a remark" << "x" << none << false << false;
        // The string rule runs from the first quote to the last one, so the ".." between two
        // strings is coloured too.
        QTest::newRow("first to last quote") << "s = \"a\" .. \"b\"" << ".." << QColor(Qt::darkGreen) << false << false;
        QTest::newRow("function call") << "print(x)" << "print" << function << false << true;
        // A blank between the name and the parenthesis stops the call rule.
        QTest::newRow("word then blank then paren") << "print (x)" << "print" << none << false << false;
        // Rules apply in order and the later wins: a call inside a comment stays a call.
        QTest::newRow("call inside a comment") << "-- print(x)" << "print" << function << false << true;
        QTest::newRow("comment hyphens") << "-- print(x)" << "--" << QColor(Qt::darkGreen) << false << false;
        QTest::newRow("one-line block comment") << "a /* b */ c" << "b" << QColor(Qt::red) << false << false;
        QTest::newRow("after a block comment") << "a /* b */ c" << "c" << none << false << false;
    }

    void colours()
    {
        QFETCH(QString, text);
        QFETCH(QString, at);
        QFETCH(QColor, colour);
        QFETCH(bool, bold);
        QFETCH(bool, italic);
        LuaTextEditor editor;
        editor.setPlainText(text);
        // Makes sure the highlighter's formats are applied before the layout is read.
        editor.highlighter()->rehighlight();
        // indexOf finds the first occurrence, so each row's "at" text must first appear where the
        // row means it.
        const QTextCharFormat format = formatAt(editor.document(), 0, int(text.indexOf(at)));
        if (colour.isValid())
            QCOMPARE(format.foreground().color(), colour);
        else
            QVERIFY(!format.hasProperty(QTextFormat::ForegroundBrush));
        QCOMPARE(format.fontWeight() == QFont::Bold, bold);
        QCOMPARE(format.fontItalic(), italic);
    }

    void blockCommentAcrossLines()
    {
        LuaTextEditor editor;
        editor.setPlainText("x = 1 /* start of it\nmore of it */ y = 2\nz = 3");
        editor.highlighter()->rehighlight();
        const QTextDocument *doc = editor.document();
        QCOMPARE(doc->findBlockByNumber(0).userState(), 1);
        QCOMPARE(doc->findBlockByNumber(1).userState(), 0);
        QCOMPARE(doc->findBlockByNumber(2).userState(), 0);
        QVERIFY(!formatAt(doc, 0, 0).hasProperty(QTextFormat::ForegroundBrush));
        QCOMPARE(formatAt(doc, 0, 8).foreground().color(), QColor(Qt::red));
        QCOMPARE(formatAt(doc, 1, 0).foreground().color(), QColor(Qt::red));
        QVERIFY(!formatAt(doc, 1, 15).hasProperty(QTextFormat::ForegroundBrush));
        QVERIFY(!formatAt(doc, 2, 0).hasProperty(QTextFormat::ForegroundBrush));

        // Closing the comment on the first line ends the state there.
        editor.setPlainText("/* all */\nnext");
        // Opening and closing the comment on one line leaves state 0, so the next line is not
        // coloured.
        editor.highlighter()->rehighlight();
        QCOMPARE(editor.document()->findBlockByNumber(0).userState(), 0);
        QVERIFY(!formatAt(editor.document(), 1, 0).hasProperty(QTextFormat::ForegroundBrush));
    }

    void currentLineHighlight()
    {
        LuaTextEditor editor;
        editor.setPlainText("one\ntwo");
        editor.highlightCurrentLine();
        // The current line gets a single extra selection with a yellow lighter(170) background,
        // and a read-only editor gets none.
        QCOMPARE(editor.extraSelections().size(), 1);
        QCOMPARE(editor.extraSelections().first().format.background().color(), QColor(Qt::yellow).lighter(170));
        editor.setReadOnly(true);
        editor.highlightCurrentLine();
        QVERIFY(editor.extraSelections().isEmpty());
    }

    void gutterStaysFiftyPixels()
    {
        LuaTextEditor editor;
        editor.resize(400, 300);
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        // The width stays gutterWidth, 50 pixels, even with 10000 lines of five-digit numbers.
        QCOMPARE(editor.lineNumberArea()->width(), LuaTextEditor::gutterWidth);
        QStringList lines;
        for (int i = 0; i < 10000; ++i)
            lines << QStringLiteral("x = %1").arg(i);
        editor.setPlainText(lines.join('\n'));
        editor.moveCursor(QTextCursor::End);
        // Lets the layout and scrolling to the end finish before widths are measured.
        QCoreApplication::processEvents();
        QCOMPARE(editor.blockCount(), 10000);
        // The viewport starts one gutter width to the right of the contents, and the gutter's size
        // hint has height 0.
        QCOMPARE(editor.viewport()->x() - editor.contentsRect().x(), 50);
        QCOMPARE(editor.lineNumberArea()->width(), 50);
        QCOMPARE(editor.lineNumberArea()->sizeHint(), QSize(50, 0));
        // The gutter paints its own grey with numbers on it.
        const QImage gutter = editor.lineNumberArea()->grab().toImage();
        // The gutter background is (240, 240, 240); some pixel in its top 40 rows must be the
        // number colour (64, 64, 64).
        QCOMPARE(QColor(gutter.pixel(2, 2)), QColor(240, 240, 240));
        bool inked = false;
        for (int x = 0; x < gutter.width() && !inked; ++x)
            for (int y = 0; y < qMin(gutter.height(), 40) && !inked; ++y)
                inked = QColor(gutter.pixel(x, y)) == QColor(64, 64, 64);
        QVERIFY(inked);
    }

    // The completer follows the focused editor; the other one inserts nothing.
    void completionGoesToTheFocusedEditor()
    {
        QWidget window;
        auto *first = new LuaTextEditor(&window);
        auto *second = new LuaTextEditor(&window);
        first->setPlainText("loc");
        second->setPlainText("loc");
        // Pointing second's completer at first means a completion asked of second no longer goes
        // into second's text.
        second->completer()->setWidget(first);
        second->insertCompletion("local");
        QCOMPARE(second->toPlainText(), QStringLiteral("loc"));
    }
};

// Widgets need a full QApplication, so this test uses QTEST_MAIN rather than the guiless form.
QTEST_MAIN(TestLuaTextEditor)
#include "tst_luatexteditor.moc"
