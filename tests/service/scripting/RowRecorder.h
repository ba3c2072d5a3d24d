/*
 * Registers itself as TreeNode's window for its lifetime and keeps, per row and column, the last
 * text the tree's append and update slots deliver, so tests can read a row's tag without a real
 * window.
 */
#pragma once

#include "service/core/TreeNode.h"

#include <QColor>
#include <QHash>
#include <QObject>

// Stands in for the main window: keeps the last text of every column of every row.
class RowRecorder : public QObject
{
    Q_OBJECT

public:
    RowRecorder() { TreeNode::setWindow(this); }
    ~RowRecorder() override { TreeNode::setWindow(nullptr); }

    QString text(TreeNode *row, TreeColumn column) const { return m_rows.value(row).value(int(column)); }
    bool has(TreeNode *row) const { return m_rows.contains(row); }

public slots:
    void slotTreeAppend(TreeNode *, TreeNode *current, const QString &, const QString &text)
    {
        m_rows[current][int(TreeColumnItem)] = text;
    }
    void slotTreeRemove(TreeNode *current) { m_rows.remove(current); }
    void slotTreeUpdate(TreeNode *current, TreeColumn column, const QString &text, const QColor &, const QColor &)
    {
        // Updates for rows never appended, or already removed, are ignored.
        if (m_rows.contains(current))
            m_rows[current][int(column)] = text;
    }

private:
    QHash<TreeNode *, QHash<int, QString>> m_rows;
};
