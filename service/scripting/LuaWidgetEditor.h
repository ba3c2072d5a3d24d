#pragma once

#include <QString>
#include <QWidget>

#include <cstdint>

class Ui_LuaWidgetEditor;
class LuaTextEditor;

// The script panel every script-editing window embeds: a LuaTextEditor with
// tool buttons, a status line and the Compile and Debug panes. It runs and
// stores nothing itself; it asks through signalScriptLoad and signalScriptSave,
// and shows what the embedder's engine reports to slotScriptResult and
// slotScriptDebug. It reads and writes *.lua files for Open, Save, Import and
// Export.
class LuaWidgetEditor : public QWidget
{
    Q_OBJECT

public:
    enum Mode { FileMode = 0, EmbeddedMode = 1 };

    // Files larger than this, or not UTF-8 text, are not read as scripts.
    static constexpr qint64 maxScriptFileBytes = 2 * 1024 * 1024;

    explicit LuaWidgetEditor(QWidget *parent = nullptr);
    ~LuaWidgetEditor() override;

    void setMode(const int &mode);
    int mode() const { return m_mode; }
    void setScript(const QString &text);
    QString script() const { return m_script; }
    void setTemplate(const QString &text);
    QString fileName() const { return m_fileName; }

    LuaTextEditor *textEditor() const;

signals:
    void signalFileName(QString fileName);
    void signalScriptLoad(QString luaScript);
    void signalScriptSave(QString luaScript);
    void signalTakeSnapshot(QString fileName, int height, int width);
    // The pause button: the embedder stops whatever runs the script.
    void signalScriptStop();

public slots:
    void slotTextEdit_cursorPositionChanged();
    void slotTextEdit_saveAndRun();
    void slotTextEdit_fontSize(int8_t increment);
    void on_btnNew_clicked();
    void on_btnOpen_clicked();
    void on_btnSave_clicked();
    void on_btnImport_clicked();
    void on_btnExport_clicked();
    void on_btnRun_clicked();
    void on_btnSnapshot_clicked();
    void on_btnStop_clicked();
    void slotScriptResult(bool valid, QString msg);
    void slotScriptDebug(bool valid, QString msg);

private:
    bool readScriptFile(const QString &path);
    bool writeScriptFile(const QString &path);
    void showFileName(const QString &name);

    Ui_LuaWidgetEditor *ui;
    int m_mode = FileMode;
    QString m_fileName;
    QString m_template;
    QString m_script;
};
