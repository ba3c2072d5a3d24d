#pragma once

#include "service/ui/VarDebuggerWindow.h"

#include <QHash>
#include <QMap>
#include <QString>

class QStandardItem;
class VarClient;
class VarNode;

// The universal variable catalogue as a tree of blocks, groups and variables,
// with each variable's operation, type, size and plug-in support. A ticked
// "Value Read" cell is watched live; text typed into a "Value Write" cell is
// written. Both go through ordinary handles of the variable client on
// "var:" and the catalogue name, as a script would. The main window keeps one
// for its life: closing it only hides it, and ticked variables go on being
// read while it is hidden.
class FrmVarsDebugger : public VarDebuggerWindow
{
    Q_OBJECT

public:
    // Cell kinds and the data roles that carry them.
    enum CellKind { ReadCell = 0, WriteCell = 1 };
    static constexpr int KindRole = Qt::UserRole + 1;
    static constexpr int IdRole = Qt::UserRole + 2;

    explicit FrmVarsDebugger(QWidget *parent = nullptr);
    ~FrmVarsDebugger() override;

    int fsCount() const { return m_fsCount; }
    int xpCount() const { return m_xpCount; }
    QList<int> watched() const { return m_watch.keys(); }

public slots:
    void itemChanged(QStandardItem *item);
    void refresh();

private:
    QList<QStandardItem *> variableRow(int id);
    VarNode *node(int id);
    void write(QStandardItem *cell, int id);

    VarClient *m_client;
    QMap<int, QStandardItem *> m_watch;
    QHash<int, VarNode *> m_nodes;
    // The last text of each write cell that was written, shown again when a
    // text is refused.
    QHash<int, QString> m_written;
    bool m_restoring = false;
    int m_fsCount = 0;
    int m_xpCount = 0;
};
