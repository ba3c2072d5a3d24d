#pragma once

#include "service/core/TreeNode.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QMainWindow>
#include <QMap>
#include <QString>

class QLabel;
class QStandardItem;
class QStandardItemModel;
class QTimer;
class QTreeView;
class Logger;
class VarClient;
class VarNode;
class Velmora;

// The service's main window: mirrors the component tree, shows the connected
// simulator and acts on the service-action variable. It owns the core: creates
// and starts it when built, stops and deletes it when destroyed.
class FrmPrincipal : public QMainWindow
{
    Q_OBJECT

public:
    explicit FrmPrincipal(QWidget *parent = nullptr);
    ~FrmPrincipal() override;

    static FrmPrincipal *instance();

    QStandardItemModel *model() const { return m_model; }
    QTreeView *treeView() const { return m_treeView; }
    QString identityText() const;

public slots:
    void slotUpdateClock();
    void slotTreeAppend(TreeNode *base, TreeNode *current, const QString &icon, const QString &text);
    void slotTreeRemove(TreeNode *current);
    void slotTreeUpdate(TreeNode *current, TreeColumn column, const QString &text, const QColor &foreground,
                        const QColor &background);

private:
    void expandAll();

    Logger *m_logger;
    VarClient *m_client;
    QTreeView *m_treeView;
    QStandardItemModel *m_model;
    QLabel *m_identity;
    QTimer *m_clock;
    QMap<TreeNode *, QList<QStandardItem *>> m_rows;
    bool m_quitWithoutAsking = false;

    VarNode *m_manufacturer;
    VarNode *m_product;
    VarNode *m_version;
    VarNode *m_serviceAction;

    Velmora *m_core = nullptr;
};
