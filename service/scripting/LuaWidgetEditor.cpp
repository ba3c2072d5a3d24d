/*
 * Implements the script panel, where tool buttons, key signals from the LuaTextEditor and results
 * from the embedder all arrive. The panel keeps the script text it last set or sent in m_script, a
 * file name in FileMode, and a template used by New. Running sends the editor's text through
 * signalScriptLoad. Saving writes the current file in FileMode or, in EmbeddedMode with no file,
 * hands the text out through signalScriptSave. File reads check size and UTF-8 before the editor
 * text is replaced. Writes go through QSaveFile. The folder of the last Open is kept in Config and
 * used by Open and Snapshot.
 */
#include "service/scripting/LuaWidgetEditor.h"

#include "ui_LuaWidgetEditor.h"

#include "common/Config.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>
#include <QTextStream>

namespace {

const QString directoryWorkKey = QStringLiteral("LuaWidgetEditor.DirectoryWork");
// A debug message equal to this text clears the Debug pane instead of being shown.
const QString clearDebug = QStringLiteral("<CLEAR>");
constexpr int minFontSize = 8;
constexpr int maxFontSize = 48;
// The size sent for both dimensions of a snapshot request.
constexpr int snapshotSize = 256;

QString directoryWork()
{
    // This is empty until an Open stores a folder; on_btnOpen_clicked stores it with a trailing
    // separator so a file name can be appended.
    return Config::instance()->getString(directoryWorkKey, QString());
}

} // namespace

LuaWidgetEditor::LuaWidgetEditor(QWidget *parent)
    : QWidget(parent), ui(new Ui_LuaWidgetEditor)
{
    ui->setupUi(this);
    connect(ui->textEditor, &QPlainTextEdit::cursorPositionChanged, this,
            &LuaWidgetEditor::slotTextEdit_cursorPositionChanged);
    connect(ui->textEditor, &LuaTextEditor::saveAndRun, this, &LuaWidgetEditor::slotTextEdit_saveAndRun);
    connect(ui->textEditor, &LuaTextEditor::fontSize, this, &LuaWidgetEditor::slotTextEdit_fontSize);
    ui->lbFileName->clear();
    ui->lbState->clear();
    ui->tabMsg->setCurrentWidget(ui->tabMsgCompile);
    // Starts in FileMode, with the file name label and the Open button shown.
    setMode(FileMode);
}

LuaWidgetEditor::~LuaWidgetEditor()
{
    delete ui;
}

LuaTextEditor *LuaWidgetEditor::textEditor() const
{
    return ui->textEditor;
}

void LuaWidgetEditor::setMode(const int &mode)
{
    m_mode = mode;
    // Other values are stored but leave both widgets as they are.
    if (mode == FileMode || mode == EmbeddedMode) {
        ui->lbFileName->setVisible(mode == FileMode);
        ui->btnOpen->setVisible(mode == FileMode);
    }
}

void LuaWidgetEditor::setScript(const QString &text)
{
    // m_script tracks the text the panel last set or handed out, not each edit in the editor.
    m_script = text;
    ui->textEditor->setPlainText(text);
}

void LuaWidgetEditor::setTemplate(const QString &text)
{
    m_template = text;
}

void LuaWidgetEditor::showFileName(const QString &name)
{
    ui->lbFileName->setText(name);
    emit signalFileName(name);
}

// A script file is UTF-8 text of a sane size; anything else is not loaded, and
// the status line says why (the editor keeps its text).
bool LuaWidgetEditor::readScriptFile(const QString &path)
{
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    // Reading one byte past the limit detects an oversize file without reading all of it: a file
    // of exactly 2 MiB passes, and one of 2 MiB plus 1 byte fails.
    const QByteArray bytes = file.read(maxScriptFileBytes + 1);
    if (bytes.size() > maxScriptFileBytes) {
        ui->lbState->setText(QStringLiteral("Not loaded: the file is larger than %1 KiB").arg(maxScriptFileBytes / 1024));
        return false;
    }
    // The decoder flags invalid UTF-8 in hasError, so such a file is refused rather than shown
    // with replaced characters.
    QStringDecoder decoder(QStringConverter::Utf8);
    const QString text = decoder(bytes);
    if (decoder.hasError()) {
        ui->lbState->setText(QStringLiteral("Not loaded: the file is not UTF-8 text"));
        return false;
    }
    // Only a file that passes both checks replaces the editor text and is sent to run.
    setScript(text);
    emit signalScriptLoad(text);
    return true;
}

bool LuaWidgetEditor::writeScriptFile(const QString &path)
{
    if (path.isEmpty())
        return false;
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the old file whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    QTextStream stream(&file);
    stream.setEncoding(QStringConverter::Utf8);
    stream << ui->textEditor->toPlainText();
    // The stream is flushed before commit so all the text reaches the file.
    stream.flush();
    return file.commit();
}

void LuaWidgetEditor::on_btnNew_clicked()
{
    // The file name is cleared before the question, so answering No keeps the text but detaches it
    // from its file.
    m_fileName.clear();
    showFileName(m_fileName);
    if (MessageBox::question(this, QStringLiteral("Lua Editor"), QStringLiteral("Would you like to create a new script ?"),
                             QMessageBox::Yes | QMessageBox::No)
        == QMessageBox::Yes)
        ui->textEditor->setPlainText(m_template);
}

void LuaWidgetEditor::on_btnOpen_clicked()
{
    const QString name = FileDialog::getOpenFileName(this, QStringLiteral("Load LUA Script:"), directoryWork(),
                                                     QStringLiteral("LUA Script (*.lua)"));
    // A cancelled dialog returns an empty name and changes nothing.
    if (name.isEmpty())
        return;
    showFileName(name);
    m_fileName = name;
    // The name is kept even when the read is refused; the status line then gives the reason.
    readScriptFile(name);
    // Stores the file's folder with a trailing separator, so names can be appended to
    // directoryWork().
    Config::instance()->setString(directoryWorkKey,
                                  QFileInfo(name).absolutePath() + QDir::separator());
}

void LuaWidgetEditor::on_btnSave_clicked()
{
    // In EmbeddedMode with no file, the editor text goes to the embedder to store.
    if (m_fileName.isEmpty() && m_mode == EmbeddedMode) {
        m_script = ui->textEditor->toPlainText();
        emit signalScriptSave(m_script);
        return;
    }
    // An EmbeddedMode panel that has a file name, or any other mode, writes nothing.
    if (m_mode != FileMode)
        return;
    if (m_fileName.isEmpty()) {
        // If this dialog is cancelled, the name stays empty and writeScriptFile returns false at
        // once.
        m_fileName = FileDialog::getSaveFileName(this, QStringLiteral("Save Gauge Script"), QStringLiteral("script.lua"),
                                                 QStringLiteral("Lua Script file (*.lua)"));
        showFileName(m_fileName);
    }
    writeScriptFile(m_fileName);
    emit signalScriptSave(m_script);
}

void LuaWidgetEditor::on_btnImport_clicked()
{
    // Import reads into the editor without changing the current file name or the work folder.
    const QString name = FileDialog::getOpenFileName(this, QStringLiteral("Import LUA Script"), QString(),
                                                     QStringLiteral("Import LUA Script (*.lua)"));
    if (!name.isEmpty())
        readScriptFile(name);
}

void LuaWidgetEditor::on_btnExport_clicked()
{
    const QString name = FileDialog::getSaveFileName(this, QStringLiteral("Export LUA Script"), QStringLiteral("script.lua"),
                                                     QStringLiteral("Export LUA Script file (*.lua)"));
    // Export writes the editor text to the chosen file and leaves the current file name as it is.
    if (!name.isEmpty())
        writeScriptFile(name);
}

void LuaWidgetEditor::on_btnRun_clicked()
{
    m_script = ui->textEditor->toPlainText();
    emit signalScriptLoad(m_script);
}

void LuaWidgetEditor::on_btnSnapshot_clicked()
{
    // Example: a line 'gauge.header.image: dial.png' yields 'dial.png', which is requested as
    // directoryWork() plus that name at 256 by 256.
    static const QRegularExpression header(QStringLiteral("gauge\\.header\\.image\\s*:\\s*(.*)"));
    const QRegularExpressionMatch match = header.match(ui->textEditor->toPlainText());
    if (!match.hasMatch())
        return;
    emit signalTakeSnapshot(directoryWork() + match.captured(1).trimmed(), snapshotSize, snapshotSize);
}

void LuaWidgetEditor::on_btnStop_clicked()
{
    emit signalScriptStop();
}

void LuaWidgetEditor::slotTextEdit_saveAndRun()
{
    // The save comes first, so the text that runs is the text just saved; in FileMode a cancelled
    // file dialog still lets the script run.
    on_btnSave_clicked();
    m_script = ui->textEditor->toPlainText();
    emit signalScriptLoad(m_script);
    ui->lbState->setText(QStringLiteral("Saved and RUN . . ."));
}

void LuaWidgetEditor::slotTextEdit_fontSize(int8_t increment)
{
    QFont font = ui->textEditor->font();
    // Example: 47 plus 1 gives 48, and 48 plus 1 stays at 48; the floor is 8.
    const int size = qBound(minFontSize, font.pointSize() + increment, maxFontSize);
    font.setPointSize(size);
    ui->textEditor->setFont(font);
    ui->lbState->setText(QString::asprintf("Font Size = %d", size));
}

void LuaWidgetEditor::slotTextEdit_cursorPositionChanged()
{
    const QTextCursor cursor = ui->textEditor->textCursor();
    // Row and column are shown from 1, padded to three places.
    ui->lbState->setText(QString::asprintf("Row: %3d, Col: %3d", cursor.blockNumber() + 1, cursor.columnNumber() + 1));
}

void LuaWidgetEditor::slotScriptResult(bool valid, QString msg)
{
    // Each result replaces the Compile pane and empties the Debug pane, so the debug lines shown
    // belong to the latest run.
    ui->tabMsg->setCurrentWidget(ui->tabMsgCompile);
    const QString text = QStringLiteral("Executed at: ")
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QLatin1Char('\n') + msg;
    QTextEdit *pane = ui->textCompile;
    // The pane's weight and colour are saved and restored around the write, so the colour applies
    // only to this message.
    const int weight = pane->fontWeight();
    const QColor color = pane->textColor();
    pane->setTextColor(valid ? QColor(Qt::darkGreen) : QColor(Qt::red));
    pane->setPlainText(text);
    ui->textDebug->clear();
    pane->setFontWeight(weight);
    pane->setTextColor(color);
}

void LuaWidgetEditor::slotScriptDebug(bool valid, QString msg)
{
    if (msg == clearDebug) {
        ui->textDebug->clear();
        return;
    }
    ui->tabMsg->setCurrentWidget(ui->tabMsgDebug);
    const QString line = QLatin1Char('[') + QTime::currentTime().toString(QStringLiteral("mm:ss.zzz"))
        + QStringLiteral("] ") + msg;
    QTextEdit *pane = ui->textDebug;
    const int weight = pane->fontWeight();
    const QColor color = pane->textColor();
    pane->setTextColor(valid ? QColor(Qt::black) : QColor(Qt::red));
    // The format is taken after the colour is set, so the inserted line is red for errors and
    // black otherwise.
    const QTextCharFormat format = pane->currentCharFormat();
    // Inserted as plain text: a script's message is never markup.
    QTextCursor cursor(pane->document());
    cursor.movePosition(QTextCursor::End);
    // A new block is added only between lines, so the first line does not follow an empty one.
    if (!pane->document()->isEmpty())
        cursor.insertBlock();
    cursor.insertText(line, format);
    // Keeps the pane scrolled to the newest line.
    pane->moveCursor(QTextCursor::End);
    pane->setFontWeight(weight);
    pane->setTextColor(color);
}
