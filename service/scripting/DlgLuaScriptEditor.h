#pragma once

#include "common/JsonStore.h"

#include <QDialog>
#include <QPointer>
#include <QString>

class LuaScriptThread;
class QListWidgetItem;
class Ui_DlgLuaScriptEditor;

// The window in which the user lists, creates, deletes, edits, saves and tries
// the user scripts. It works on the Scripts component's threads and on the
// script store; trying runs the edited text without storing it, saving stores
// it without running it.
class DlgLuaScriptEditor : public QDialog
{
    Q_OBJECT

public:
    // The list entry's role holding its script's uuid.
    static constexpr int uuidRole = Qt::UserRole + 1;

    explicit DlgLuaScriptEditor(QWidget *parent = nullptr);
    ~DlgLuaScriptEditor() override;

    void setCurrentTab(uchar index);

    // Opens a new window on a tab, without parent and not modal: what the
    // Scripts row's actions do.
    static void openFromTree(quint8 action);

signals:
    void signalScriptResult(bool valid, QString msg);

public slots:
    void on_btnScriptCreate_clicked();
    void on_btnScriptDelete_clicked();
    void on_listScripts_currentItemChanged(QListWidgetItem *current, QListWidgetItem *previous);
    void slotScriptLoad(QString luaScript);
    void slotScriptSave(QString luaScript);
    void slotScriptStop();

private:
    void updateItem(QListWidgetItem *item, LuaScriptThread *thread);
    void addItem(LuaScriptThread *thread);
    void connectThread(LuaScriptThread *thread);
    void releaseThread();
    bool reloadStore();
    bool saveStore();

    Ui_DlgLuaScriptEditor *ui;
    JsonStore m_store;
    QPointer<LuaScriptThread> m_selectedThread;
    QListWidgetItem *m_selectedItem = nullptr;
};
