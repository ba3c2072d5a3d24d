/*
 * Records the tree signals each TreeNode sends to its window, so tests can read back what every
 * row last showed. The constructor installs the recorder as TreeNode's window and the destructor
 * clears that again. Appends create a row keyed by node address and record its order in m_order.
 * Updates store text and colours per column. Removal only flags the row, so children() and find()
 * skip it while childrenEver() still counts it.
 */
#pragma once

#include "service/core/TreeNode.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QObject>

// Stands in for the main window: keeps what every row last showed.
class TreeRecorder : public QObject
{
    Q_OBJECT
public:
    struct Row
    {
        TreeNode *base = nullptr;
        QHash<int, QString> text;
        QHash<int, QColor> foreground;
        QHash<int, QColor> background;
        bool removed = false;
    };

    TreeRecorder() { TreeNode::setWindow(this); }
    ~TreeRecorder() override { TreeNode::setWindow(nullptr); }

    // Rows under `base` still in the tree.
    QList<TreeNode *> children(TreeNode *base) const
    {
        QList<TreeNode *> out;
        for (auto it = m_order.cbegin(); it != m_order.cend(); ++it)
            if (m_rows.value(*it).base == base && !m_rows.value(*it).removed)
                out.append(*it);
        return out;
    }
    int childrenEver(TreeNode *base) const
    {
        int n = 0;
        for (TreeNode *node : m_order)
            n += m_rows.value(node).base == base ? 1 : 0;
        return n;
    }
    QString text(TreeNode *node, TreeColumn column) const { return m_rows.value(node).text.value(column); }
    Row row(TreeNode *node) const { return m_rows.value(node); }
    // A child of `base` whose Item column reads `item`.
    TreeNode *find(TreeNode *base, const QString &item) const
    {
        for (TreeNode *node : children(base))
            if (text(node, TreeColumnItem) == item)
                return node;
        return nullptr;
    }

public slots:
    void slotTreeAppend(TreeNode *base, TreeNode *current, const QString &, const QString &)
    {
        // A new row may reuse the address of one deleted before.
        m_rows[current] = Row();
        m_rows[current].base = base;
        m_order.removeAll(current);
        m_order.append(current);
    }
    // Only a flag: the row's last text stays readable through row() and text(), and childrenEver()
    // still counts it.
    void slotTreeRemove(TreeNode *current) { m_rows[current].removed = true; }
    void slotTreeUpdate(TreeNode *current, TreeColumn column, const QString &text, const QColor &fg,
                        const QColor &bg)
    {
        Row &row = m_rows[current];
        row.text[column] = text;
        row.foreground[column] = fg;
        row.background[column] = bg;
    }

private:
    QHash<TreeNode *, Row> m_rows;
    QList<TreeNode *> m_order;
};
