/*
 * A window for the user's Lua scripts: a list of the Scripts component's threads, each entry keyed
 * by its thread's uuid, beside an editor that loads, saves or stops the selected script. Selecting
 * an entry reloads the store, puts that uuid's text in the editor and routes the thread's result
 * and debug signals to the editor; releaseThread undoes that routing. Trying a script stops the
 * thread and loads the text into it, while saving writes only the store. Deleting removes the key
 * from the store first and drops the thread only once the file is saved.
 */
#include "service/scripting/DlgLuaScriptEditor.h"

#include "ui_DlgLuaScriptEditor.h"

#include "common/Logger.h"
#include "platform/MessageBox.h"
#include "service/scripting/LuaScriptThread.h"
#include "service/scripting/Scripts.h"

#include <QFileInfo>
#include <QIcon>
#include <QSignalBlocker>

namespace {

const QString errorText = QStringLiteral("# Script Error #");

} // namespace

DlgLuaScriptEditor::DlgLuaScriptEditor(QWidget *parent)
    : QDialog(parent), ui(new Ui_DlgLuaScriptEditor)
{
    ui->setupUi(this);
    // The window deletes itself when closed, so openFromTree can create it without keeping the
    // pointer.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint | Qt::WindowMaximizeButtonHint);

    // Direct connections make load and save run inside the editor's emit, so each finishes before
    // that emit returns.
    connect(ui->luaEditor, &LuaWidgetEditor::signalScriptLoad, this, &DlgLuaScriptEditor::slotScriptLoad,
            Qt::DirectConnection);
    connect(ui->luaEditor, &LuaWidgetEditor::signalScriptSave, this, &DlgLuaScriptEditor::slotScriptSave,
            Qt::DirectConnection);
    connect(this, &DlgLuaScriptEditor::signalScriptResult, ui->luaEditor, &LuaWidgetEditor::slotScriptResult);
    connect(ui->luaEditor, &LuaWidgetEditor::signalScriptStop, this, &DlgLuaScriptEditor::slotScriptStop);

    m_store.fileName = Scripts::storePath();
    m_store.encoded = true;

    ui->luaEditor->setTemplate(Scripts::scriptTemplate());
    ui->luaEditor->setMode(LuaWidgetEditor::EmbeddedMode);
    // The editor stays disabled until a list entry with a matching thread is selected.
    ui->luaEditor->setEnabled(false);

    if (Scripts *scripts = Scripts::instance()) {
        const QList<LuaScriptThread *> threads = scripts->threads();
        for (LuaScriptThread *thread : threads)
            addItem(thread);
    }
}

DlgLuaScriptEditor::~DlgLuaScriptEditor()
{
    // The selected thread can outlive this window, so its signals are unhooked and editorDebug is
    // cleared before the window goes.
    releaseThread();
    disconnect(ui->luaEditor, nullptr, this, nullptr);
    disconnect(this, &DlgLuaScriptEditor::signalScriptResult, ui->luaEditor, &LuaWidgetEditor::slotScriptResult);
    delete ui;
}

void DlgLuaScriptEditor::openFromTree(quint8 action)
{
    auto *dialog = new DlgLuaScriptEditor(nullptr);
    dialog->setCurrentTab(action);
    dialog->show();
}

void DlgLuaScriptEditor::setCurrentTab(uchar index)
{
    ui->tabWidget->setCurrentIndex(index);
}

void DlgLuaScriptEditor::updateItem(QListWidgetItem *item, LuaScriptThread *thread)
{
    if (!item || !thread)
        return;
    ScriptParameters parameters;
    // There are three cases. Readable parameters give the script's tag, with a play or pause icon
    // chosen by its enabled flag. An empty script gives no text and a pause icon. Anything else is
    // marked as a script error.
    if (thread->scriptParameters(parameters)) {
        item->setText(QString::fromUtf8(parameters.tag));
        item->setIcon(QIcon(parameters.enabled ? QStringLiteral(":/FeatherIcons/play.svg")
                                               : QStringLiteral(":/FeatherIcons/pause.svg")));
    } else if (thread->isEmptyScript()) {
        item->setText(QString());
        item->setIcon(QIcon(QStringLiteral(":/FeatherIcons/pause.svg")));
    } else {
        item->setText(errorText);
        item->setIcon(QIcon(QStringLiteral(":/FeatherIcons/thumbs-down.svg")));
    }
}

void DlgLuaScriptEditor::addItem(LuaScriptThread *thread)
{
    auto *item = new QListWidgetItem(ui->listScripts);
    // The uuid is the only link from an entry to its thread; the selection handler searches the
    // threads by it.
    item->setData(uuidRole, thread->uuid);
    updateItem(item, thread);
}

// The store is read afresh before every use: the Scripts component and other
// editor windows write the same file.
bool DlgLuaScriptEditor::reloadStore()
{
    // A fresh JsonStore drops the values of any earlier load. A missing file counts as success, so
    // a first save can create it. A file that exists but fails to load is logged and reported as
    // false.
    m_store = JsonStore();
    m_store.fileName = Scripts::storePath();
    m_store.encoded = true;
    if (m_store.load() || !QFileInfo::exists(m_store.fileName))
        return true;
    Logger::instance()->writeError("DlgLuaScriptEditor, cannot read %s: %s", qUtf8Printable(m_store.fileName),
                                   qUtf8Printable(m_store.errorString()));
    return false;
}

bool DlgLuaScriptEditor::saveStore()
{
    const bool saved = m_store.save();
    // movedAside is checked whether or not the save succeeded, so a file set aside is logged in
    // both cases.
    if (!m_store.movedAside().isEmpty())
        Logger::instance()->writeWarning("DlgLuaScriptEditor, unreadable %s kept as %s", qUtf8Printable(m_store.fileName),
                                         qUtf8Printable(m_store.movedAside()));
    if (!saved)
        Logger::instance()->writeError("DlgLuaScriptEditor, cannot save %s: %s", qUtf8Printable(m_store.fileName),
                                       qUtf8Printable(m_store.errorString()));
    return saved;
}

void DlgLuaScriptEditor::connectThread(LuaScriptThread *thread)
{
    connect(thread, &LuaScriptThread::signalScriptResult, ui->luaEditor, &LuaWidgetEditor::slotScriptResult);
    connect(thread, &LuaScriptThread::signalScriptDebug, ui->luaEditor, &LuaWidgetEditor::slotScriptDebug);
}

// The selected script's output stops coming to this window.
void DlgLuaScriptEditor::releaseThread()
{
    if (!m_selectedThread)
        return;
    m_selectedThread->editorDebug = false;
    disconnect(m_selectedThread, &LuaScriptThread::signalScriptResult, ui->luaEditor,
               &LuaWidgetEditor::slotScriptResult);
    disconnect(m_selectedThread, &LuaScriptThread::signalScriptDebug, ui->luaEditor,
               &LuaWidgetEditor::slotScriptDebug);
}

void DlgLuaScriptEditor::on_listScripts_currentItemChanged(QListWidgetItem *current, QListWidgetItem *previous)
{
    Scripts *scripts = Scripts::instance();
    if (!scripts)
        return;
    m_selectedItem = current;
    // Only an earlier selection has a thread to release. m_selectedThread is then cleared, so the
    // old thread stays selected on no path below.
    if (previous)
        releaseThread();
    m_selectedThread = nullptr;
    if (!current) {
        ui->luaEditor->setScript(QString());
        ui->luaEditor->setEnabled(false);
        return;
    }
    const QString uuid = current->data(uuidRole).toString();
    const QList<LuaScriptThread *> threads = scripts->threads();
    for (LuaScriptThread *thread : threads) {
        if (thread->uuid != uuid)
            continue;
        m_selectedThread = thread;
        // The store is read before the text is taken, so edits saved by other windows show.
        reloadStore();
        ui->luaEditor->setScript(m_store.getValue(uuid));
        ui->luaEditor->setEnabled(true);
        connectThread(thread);
        return;
    }
}

void DlgLuaScriptEditor::slotScriptLoad(QString luaScript)
{
    if (!m_selectedThread)
        return;
    // The thread is stopped and waited for before load, so the new text never replaces a running
    // script. editorDebug is raised here and cleared again by releaseThread.
    m_selectedThread->stopAndWait();
    m_selectedThread->editorDebug = true;
    m_selectedThread->load(luaScript);
    // The entry's tag and icon are refreshed from the newly loaded script.
    updateItem(m_selectedItem, m_selectedThread);
}

void DlgLuaScriptEditor::slotScriptSave(QString luaScript)
{
    if (!m_selectedThread)
        return;
    // Reloading first keeps the other scripts' keys as they were last saved by anyone; only this
    // uuid's value is replaced.
    reloadStore();
    m_store.setValue(m_selectedThread->uuid, luaScript);
    if (saveStore())
        emit signalScriptResult(true, QStringLiteral("Script saved."));
    else
        emit signalScriptResult(false, QStringLiteral("Script NOT saved: ") + m_store.errorString());
}

void DlgLuaScriptEditor::slotScriptStop()
{
    // Stop reports only when the thread was running; otherwise nothing is emitted.
    if (!m_selectedThread || !m_selectedThread->isRunning())
        return;
    m_selectedThread->stopAndWait();
    emit signalScriptResult(true, QStringLiteral("Script stopped."));
}

void DlgLuaScriptEditor::on_btnScriptCreate_clicked()
{
    Scripts *scripts = Scripts::instance();
    if (!scripts)
        return;
    // createScript may give null, and then no entry is added.
    if (LuaScriptThread *thread = scripts->createScript())
        addItem(thread);
}

void DlgLuaScriptEditor::on_btnScriptDelete_clicked()
{
    Scripts *scripts = Scripts::instance();
    if (!scripts || !m_selectedItem || !m_selectedThread)
        return;
    // Any answer other than No goes on to delete.
    if (MessageBox::question(this, QStringLiteral("Lua Script Editor"),
                             QStringLiteral("Would you like to REMOVE this script ?"),
                             QMessageBox::Yes | QMessageBox::No)
        == QMessageBox::No)
        return;

    // The question's event loop may have seen the component or the script go.
    scripts = Scripts::instance();
    // The thread is read from the QPointer, which is null if the thread was deleted while the
    // question was open.
    LuaScriptThread *thread = m_selectedThread;
    if (!scripts || !thread)
        return;
    releaseThread();
    reloadStore();
    m_store.remove(thread->uuid);
    // A key that stays in the file would bring the script back at the next start.
    if (!saveStore()) {
        // When the save fails, the thread keeps its entry and its output is routed back to the
        // editor.
        connectThread(thread);
        emit signalScriptResult(false, QStringLiteral("Script NOT removed: ") + m_store.errorString());
        return;
    }
    // The thread is dropped from the component only after its key is gone from the file.
    scripts->deleteScript(thread);
    m_selectedThread = nullptr;

    // Signals are blocked, so deleting the current entry and clearing the row do not run the
    // selection handler; the editor is reset by hand below.
    const QSignalBlocker blocker(ui->listScripts);
    delete m_selectedItem;
    m_selectedItem = nullptr;
    ui->listScripts->setCurrentRow(-1);
    ui->luaEditor->setScript(QString());
    ui->luaEditor->setEnabled(false);
}
