/*
 * Provides the Lua script editor widget and its line-number gutter. LineNumberArea is a child
 * widget set over the editor's left viewport margin. It forwards its paint events to the editor,
 * which draws the numbers from the visible text blocks. The editor connects its scroll and block
 * signals to keep that gutter in step with the text. It also highlights the cursor's line,
 * attaches a LuaHighLighter to its document and drives a LuaCompleter popup. A few Ctrl shortcuts
 * become signals for the widget that holds it.
 */
#include "service/scripting/LuaTextEditor.h"

#include "service/scripting/LuaCompleter.h"
#include "service/scripting/LuaHighLighter.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>

LineNumberArea::LineNumberArea(LuaTextEditor *editor)
    : QWidget(editor), m_editor(editor)
{
}

QSize LineNumberArea::sizeHint() const
{
    // The width is fixed whatever the line count; resizeEvent sets the height.
    return QSize(LuaTextEditor::gutterWidth, 0);
}

void LineNumberArea::paintEvent(QPaintEvent *event)
{
    m_editor->lineNumberAreaPaintEvent(event);
}

LuaTextEditor::LuaTextEditor(QWidget *parent)
    : QPlainTextEdit(parent)
{
    m_completer = new LuaCompleter(this);
    m_completer->setWidget(this);
    m_completer->setCompletionMode(QCompleter::PopupCompletion);
    m_completer->setCaseSensitivity(Qt::CaseInsensitive);
    // qOverload picks the QString form of the overloaded activated signal.
    connect(m_completer, qOverload<const QString &>(&QCompleter::activated), this, &LuaTextEditor::insertCompletion);

    // The highlighter is attached to this editor's document, so each edit is rehighlighted through
    // it.
    m_highlighter = new LuaHighLighter(document());
    m_lineNumberArea = new LineNumberArea(this);

    connect(this, &QPlainTextEdit::blockCountChanged, this, &LuaTextEditor::updateLineNumberAreaWidth);
    connect(this, &QPlainTextEdit::updateRequest, this, &LuaTextEditor::updateLineNumberArea);
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, &LuaTextEditor::highlightCurrentLine);

    // Reserves the left strip of the viewport where resizeEvent places the gutter.
    setViewportMargins(gutterWidth, 0, 0, 0);
    highlightCurrentLine();
}

LuaTextEditor::~LuaTextEditor()
{
    // An open popup gives the focus back to this editor as it closes, and
    // focusInEvent uses the completer: close it while the completer is whole.
    m_completer->popup()->hide();
    delete m_completer;
    delete m_highlighter;
    delete m_lineNumberArea;
}

void LuaTextEditor::updateLineNumberAreaWidth(int)
{
    // The gutter width does not depend on the block count, so this only sets the same margin
    // again.
    setViewportMargins(gutterWidth, 0, 0, 0);
}

void LuaTextEditor::updateLineNumberArea(const QRect &rect, int dy)
{
    // On a scroll, dy is the pixel shift of the text, and the gutter scrolls by the same amount
    // rather than repainting whole.
    if (dy)
        m_lineNumberArea->scroll(0, dy);
    else
        m_lineNumberArea->update(0, rect.y(), m_lineNumberArea->width(), rect.height());
    // A request that covers the whole viewport resets the margin.
    if (rect.contains(viewport()->rect()))
        updateLineNumberAreaWidth(0);
}

void LuaTextEditor::resizeEvent(QResizeEvent *event)
{
    QPlainTextEdit::resizeEvent(event);
    const QRect cr = contentsRect();
    // The gutter spans the contents rect's full height at its left edge, matching the margin set
    // in the constructor.
    m_lineNumberArea->setGeometry(QRect(cr.left(), cr.top(), gutterWidth, cr.height()));
}

void LuaTextEditor::lineNumberAreaPaintEvent(QPaintEvent *event)
{
    QPainter painter(m_lineNumberArea);
    painter.fillRect(event->rect(), QColor(240, 240, 240));
    painter.setPen(QColor(64, 64, 64));
    painter.setFont(QFont(QStringLiteral("Consolas"), 9));
    const int lineHeight = fontMetrics().height();

    QTextBlock block = firstVisibleBlock();
    int number = block.blockNumber() + 1;
    // Example: a first visible block with a geometry top of 120 and a content offset of -118 is
    // drawn from y 2; each later block begins where the previous one ended.
    int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
    int bottom = top + qRound(blockBoundingRect(block).height());
    // The walk stops past the bottom of the dirty rect or after the last block. Hidden blocks and
    // blocks above the rect are skipped but still counted, so each number matches its block.
    while (block.isValid() && top <= event->rect().bottom()) {
        if (block.isVisible() && bottom >= event->rect().top())
            painter.drawText(0, top, m_lineNumberArea->width() - 5, lineHeight, Qt::AlignRight,
                             QString::number(number));
        block = block.next();
        top = bottom;
        bottom = top + qRound(blockBoundingRect(block).height());
        ++number;
    }
}

void LuaTextEditor::highlightCurrentLine()
{
    QList<QTextEdit::ExtraSelection> selections;
    // In read-only mode the empty list removes any highlight.
    if (!isReadOnly()) {
        QTextEdit::ExtraSelection selection;
        selection.format.setBackground(QColor(Qt::yellow).lighter(170));
        selection.format.setProperty(QTextFormat::FullWidthSelection, true);
        selection.cursor = textCursor();
        // Clearing the selection limits the highlight to the cursor's line, drawn across the full
        // width.
        selection.cursor.clearSelection();
        selections.append(selection);
    }
    setExtraSelections(selections);
}

void LuaTextEditor::focusInEvent(QFocusEvent *event)
{
    // Several editors share nothing but may each have taken the completer's
    // widget; the focused one takes its own back.
    m_completer->setWidget(this);
    QPlainTextEdit::focusInEvent(event);
}

void LuaTextEditor::insertCompletion(const QString &text)
{
    // Another editor may hold the completer; only the editor it is attached to inserts the text.
    if (m_completer->widget() != this)
        return;
    QTextCursor cursor = textCursor();
    // Example: the prefix 'pri' and the completion 'print' give extra 2, so 'nt' is inserted.
    const qsizetype extra = text.length() - m_completer->completionPrefix().length();
    // Moving left and then to the end of the word puts the cursor after the typed word, even if it
    // sat inside it.
    cursor.movePosition(QTextCursor::Left);
    cursor.movePosition(QTextCursor::EndOfWord);
    if (extra > 0)
        cursor.insertText(text.right(extra));
    setTextCursor(cursor);
}

void LuaTextEditor::showCompletion()
{
    QTextCursor cursor = textCursor();
    cursor.select(QTextCursor::WordUnderCursor);
    const QString prefix = cursor.selectedText();
    // The first row is selected only when the prefix changed, so an open popup keeps its current
    // choice.
    if (prefix != m_completer->completionPrefix()) {
        m_completer->setCompletionPrefix(prefix);
        m_completer->popup()->setCurrentIndex(m_completer->completionModel()->index(0, 0));
    }
    QRect rect = cursorRect();
    // The popup is as wide as its widest entry plus its scroll bar.
    rect.setWidth(m_completer->popup()->sizeHintForColumn(0)
                  + m_completer->popup()->verticalScrollBar()->sizeHint().width());
    m_completer->complete(rect);
}

void LuaTextEditor::keyPressEvent(QKeyEvent *event)
{
    // While the popup shows, these keys are ignored so the completer acts on them instead of the
    // text.
    if (m_completer->popup()->isVisible()) {
        switch (event->key()) {
        case Qt::Key_Escape:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            event->ignore();
            return;
        default:
            break;
        }
    }
    if (event->modifiers().testFlag(Qt::ControlModifier)) {
        switch (event->key()) {
        case Qt::Key_Space:
            showCompletion();
            return;
        case Qt::Key_Plus:
        // Equal and Underscore catch the same keys pressed without Shift or with it.
        case Qt::Key_Equal:
            emit fontSize(+1);
            return;
        case Qt::Key_Minus:
        case Qt::Key_Underscore:
            emit fontSize(-1);
            return;
        case Qt::Key_S:
            emit saveAndRun();
            return;
        default:
            break;
        }
    }
    // Every other key, including Ctrl keys not listed above, edits the text as usual.
    QPlainTextEdit::keyPressEvent(event);
}
