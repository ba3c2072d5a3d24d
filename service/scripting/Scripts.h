#pragma once

#include "common/JsonStore.h"

#include <QList>
#include <QObject>
#include <QString>

class LuaScriptThread;
class Logger;
class TreeNode;

// The user scripts component: keeps the scripts' sources in "LanguageLua.json",
// runs each enabled script on a thread of its own and shows each as a row.
class Scripts : public QObject
{
    Q_OBJECT

public:
    Scripts(const QString &parentName, TreeNode *parentNode, QObject *parent = nullptr);
    ~Scripts() override;

    // The component constructed last, or null once it is gone.
    static Scripts *instance();
    // Builds the store's path and creates its folder.
    static QString storePath();
    // The text every new script starts from.
    static QString scriptTemplate();

    // Opens the script editor on a tab (0 config, 1 edit, 2 info). The window
    // layer installs it; this component knows no window.
    using EditorOpener = void (*)(quint8 action);
    static void setEditorOpener(EditorOpener opener);

    void start();
    void stop();

    LuaScriptThread *createScript();
    // Stops and deletes the thread; the caller removes its key from the store.
    void deleteScript(LuaScriptThread *thread);

    QString name() const { return m_name; }
    TreeNode *node() const { return m_node; }
    JsonStore &store() { return m_store; }
    QList<LuaScriptThread *> threads() const { return m_threads; }

public slots:
    void slotAction(quint8 action);

private:
    LuaScriptThread *addThread(const QString &uuid, const QString &source);

    QString m_name;
    TreeNode *m_node;
    JsonStore m_store;
    QList<LuaScriptThread *> m_threads;
    Logger *m_log;
};
