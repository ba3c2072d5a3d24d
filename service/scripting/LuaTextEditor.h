#pragma once

#include <QPlainTextEdit>
#include <QWidget>

#include <cstdint>

class LuaCompleter;
class LuaHighLighter;
class LuaTextEditor;

// The line-number gutter of a LuaTextEditor; the editor paints it.
class LineNumberArea : public QWidget
{
    Q_OBJECT

public:
    explicit LineNumberArea(LuaTextEditor *editor);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    LuaTextEditor *m_editor;
};

// The plain-text editor of every Lua script: line numbers, the cursor's line
// highlighted, Lua colours and a completer on Ctrl+Space. Ctrl+S and Ctrl with
// plus or minus become signals for the panel that embeds it.
class LuaTextEditor : public QPlainTextEdit
{
    Q_OBJECT

public:
    static constexpr int gutterWidth = 50;

    explicit LuaTextEditor(QWidget *parent = nullptr);
    ~LuaTextEditor() override;

    void lineNumberAreaPaintEvent(QPaintEvent *event);

    LuaCompleter *completer() const { return m_completer; }
    LineNumberArea *lineNumberArea() const { return m_lineNumberArea; }
    LuaHighLighter *highlighter() const { return m_highlighter; }

signals:
    void saveAndRun();
    void fontSize(int8_t increment);

public slots:
    void insertCompletion(const QString &text);
    void updateLineNumberAreaWidth(int newBlockCount);
    void highlightCurrentLine();
    void updateLineNumberArea(const QRect &rect, int dy);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void showCompletion();

    LuaCompleter *m_completer;
    LuaHighLighter *m_highlighter;
    LineNumberArea *m_lineNumberArea;
};
