/*
 * Keeps the user scripts' sources in a JSON store keyed by uuid, and builds one LuaScriptThread
 * per entry under the component's tree row. start turns every key of the store into a thread
 * loaded with its source. createScript adds a template entry, saves the store and builds a thread
 * for it. stop waits on each thread, and deleteScript drops a single one. instance() reaches the
 * most recently built component, and the editor opener is a process-wide function pointer that the
 * window layer sets.
 */
#include "service/scripting/Scripts.h"

#include "common/AppPaths.h"
#include "common/Logger.h"
#include "service/core/TreeNode.h"
#include "service/scripting/LuaScriptThread.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QUuid>

namespace {

// A QPointer, so instance() yields null, not a dangling pointer, once the last-built component is
// destroyed.
QPointer<Scripts> lastScripts;
Scripts::EditorOpener editorOpener = nullptr;

} // namespace

Scripts::Scripts(const QString &parentName, TreeNode *parentNode, QObject *parent)
    : QObject(parent),
      m_name(parentName + QStringLiteral("/Scripts")),
      m_node(new TreeNode(parentNode)),
      m_log(Logger::instance())
{
    lastScripts = this;
    m_node->setIcon(QStringLiteral("://FeatherIcons/activity.svg"));
    m_node->setItem(QStringLiteral("Scripts"));
    m_node->configFlag = 1;
    m_node->editFlag = 1;
    m_node->infoFlag = 1;
    m_node->lockFlag = 0;
    connect(m_node, &TreeNode::signalAction, this, &Scripts::slotAction);

    m_store.fileName = storePath();
    m_store.encoded = true;
    // A failed load is logged only when the file exists; a missing store just leaves it empty.
    if (!m_store.load() && QFileInfo::exists(m_store.fileName))
        m_log->writeError("%s, cannot read %s: %s", m_name.toUtf8().constData(), m_store.fileName.toUtf8().constData(),
                          m_store.errorString().toUtf8().constData());
    m_log->writeTrace("%s, create.", m_name.toUtf8().constData());
}

// The threads and the row go with the component: a stopped script keeps no
// Lua state (or sound) alive after its owner is gone.
Scripts::~Scripts()
{
    for (LuaScriptThread *thread : std::as_const(m_threads))
        delete thread;
    m_threads.clear();
    delete m_node;
    m_log->writeTrace("%s, destroy.", m_name.toUtf8().constData());
}

Scripts *Scripts::instance()
{
    return lastScripts.data();
}

QString Scripts::storePath()
{
    const QString folder = AppPaths::scriptsDir();
    QDir().mkpath(folder);
    return folder + QStringLiteral("/LanguageLua.json");
}

QString Scripts::scriptTemplate()
{
    return QStringLiteral("parameters = {\n"
                          "  aircraft = \"change_me\",\n"
                          "  tag = \"change_me\",\n"
                          "  enabled = true,\n"
                          "  delay = 500\n"
                          "}\n"
                          "\n"
                          "local var = VarNode(\"insert.variable.here\")\n"
                          "\n"
                          "-- Initializations\n"
                          "function init()\n"
                          "\n"
                          "end\n"
                          "\n"
                          "-- Process\n"
                          "function process()\n"
                          "\n"
                          "end\n");
}

void Scripts::setEditorOpener(EditorOpener opener)
{
    editorOpener = opener;
}

void Scripts::slotAction(quint8 action)
{
    // With no opener installed, the row's actions do nothing.
    if (editorOpener)
        editorOpener(action);
}

LuaScriptThread *Scripts::addThread(const QString &uuid, const QString &source)
{
    // The thread gets the component's name and row, and is loaded with its source before it is
    // added to the list.
    auto *thread = new LuaScriptThread(m_name, m_node);
    thread->uuid = uuid;
    thread->load(source);
    m_threads.append(thread);
    return thread;
}

void Scripts::start()
{
    m_log->writeInfo("%s, start.", m_name.toUtf8().constData());
    const QStringList keys = m_store.keys();
    for (const QString &key : keys)
        addThread(key, m_store.getValue(key));
}

void Scripts::stop()
{
    for (LuaScriptThread *thread : std::as_const(m_threads))
        thread->stopAndWait();
    m_log->writeInfo("%s, stop.", m_name.toUtf8().constData());
}

LuaScriptThread *Scripts::createScript()
{
    const QString uuid = QUuid::createUuid().toString(QUuid::WithBraces);
    // Reloaded from its file first, so the new key is added to what the file holds now.
    m_store.load();
    m_store.setValue(uuid, scriptTemplate());
    if (!m_store.save())
        m_log->writeError("%s, cannot save %s: %s", m_name.toUtf8().constData(), m_store.fileName.toUtf8().constData(),
                          m_store.errorString().toUtf8().constData());
    // The thread is built from the value just set, whether or not the save succeeded.
    return addThread(uuid, m_store.getValue(uuid));
}

void Scripts::deleteScript(LuaScriptThread *thread)
{
    if (!thread)
        return;
    // Taken out of the list before stopping, so threads() no longer returns it while it is stopped
    // and deleted.
    m_threads.removeOne(thread);
    thread->stopAndWait();
    delete thread;
}
