#pragma once

#include "common/JsonStore.h"

#include <QMap>
#include <QObject>
#include <QString>

class Logger;
class QTimer;
class TreeNode;
class WindowPlacement;

// The service component that keeps other programs' windows where the user
// wants them: named rules (WindowPlacement) kept in an encoded JSON store, each
// applied once a second to the window it names. Everything runs on the GUI
// thread. The process has one; instance() returns it.
class ScreenPos : public QObject
{
    Q_OBJECT

public:
    ScreenPos(const QString &parentName, TreeNode *parentNode, QObject *parent = nullptr);
    ~ScreenPos() override;

    static ScreenPos *instance();

    // What the row's actions open: the rules' editor, installed by the main
    // window (this component has no window of its own).
    using EditorOpener = void (*)(quint8 action);
    static void setEditorOpener(EditorOpener opener);

    void start();
    void stop();

    // Reads the rules from the store (each applied once, forgetting its
    // window); false, with no rules, when the store cannot be loaded.
    bool load();
    // Writes every rule into the store and saves it; entries of no rule stay.
    bool save();
    // Drops the rule from the store and from the map; false, with the rule
    // kept, when the store cannot be loaded or saved.
    bool removeRule(const QString &name);

    // The rules by name, in name order; the editor changes them in place.
    QMap<QString, WindowPlacement *> &rules() { return m_rules; }
    QString path() const { return m_path; }
    TreeNode *node() const { return m_node; }
    QString storeFile() const { return m_store.fileName; }

public slots:
    void slotAction(quint8 action);
    void slotTimeout();

private:
    void clearRules();

    QString m_path;
    Logger *m_logger;
    QMap<QString, WindowPlacement *> m_rules;
    JsonStore m_store;
    QTimer *m_timer;
    TreeNode *m_node;
    int m_enabledCount = 0;
    int m_ticks = 0;
};
