#pragma once

#include "service/core/TreeNode.h"

#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QIcon>
#include <QItemSelection>
#include <QList>
#include <QMainWindow>
#include <QMap>
#include <QPointer>
#include <QString>

class QLabel;
class QStandardItem;
class QStandardItemModel;
class QTimer;
class QToolButton;
class QTreeView;
class QUrl;
class FrmVarsDebugger;
class Logger;
class OsTools;
class VarClient;
class VarNode;
class Velmora;

namespace Ui {
class FrmPrincipal;
}

// The service's main window: mirrors the component tree, shows the log, the
// clock, the uptime and the connected simulator, offers the item actions
// behind the padlock and acts on the service-action variable. It owns the
// core: creates and starts it when built, stops and deletes it when destroyed.
class FrmPrincipal : public QMainWindow
{
    Q_OBJECT

public:
    explicit FrmPrincipal(QWidget *parent = nullptr);
    ~FrmPrincipal() override;

    static FrmPrincipal *instance();

    QStandardItemModel *model() const { return m_model; }
    QTreeView *treeView() const;
    QString identityText() const;
    bool isLocked() const { return m_locked; }
    TreeNode *selectedNode() const { return m_selected; }

    // "Uptime: " and the elapsed time as the status bar shows it.
    static QString uptimeText(qint64 elapsedMsecs);

    // How an exported file is shown: the desktop's handler; tests replace it.
    using UrlOpener = bool (*)(const QUrl &url);
    static void setUrlOpener(UrlOpener opener);
    // Where the exports go: the program's folder unless a test sets another.
    static void setExportFolder(const QString &folder);

public slots:
    void slotUpdateClock();
    void btnExpandClick(bool checked = false);
    void btnCollapseClick(bool checked = false);
    void btnRefreshClick(bool checked = false);
    void btnConfigClick(bool checked = false);
    void btnEditClick(bool checked = false);
    void btnInfoClick(bool checked = false);
    void btnUnlockClick(bool checked = false);
    void btnExitClick(bool checked = false);
    void quitActionClose();
    void on_actionFileExit_triggered();
    void on_actionExportVarsToHTML5_triggered();
    void on_actionHelpAboutQt_triggered();
    void on_tabWidget_currentChanged(int index);
    void on_actionVarsDebugger_triggered();
    void on_actionVarClientDebugger_triggered();
    void on_actionExportVarsToText_triggered();
    void on_actionExport_ALL_Lua_Scripts_triggered();
    void on_actionConfig_triggered();
    void selectionChanged(const QItemSelection &selected, const QItemSelection &deselected);
    void on_actionVarClientExportToText_triggered();
    void slotTreeAppend(TreeNode *base, TreeNode *current, const QString &icon, const QString &text);
    void slotTreeRemove(TreeNode *current);
    void slotTreeUpdate(TreeNode *current, TreeColumn column, const QString &text,
                        const QColor &foreground = Qt::black, const QColor &background = Qt::white);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QToolButton *addToolButton(const char *name, const char *icon, const char *toolTip,
                               void (FrmPrincipal::*slot)(bool), bool separator);
    void showLock();
    void itemAction(TreeNode::Action action);
    void expandAll();
    void refreshLog();
    void requestPowerAction(bool reboot);
    void exportTo(const char *fileName, bool (*exporter)(const QString &));
    QIcon iconOf(const QString &path);

    Ui::FrmPrincipal *m_ui;
    QLabel *m_clockLabel;
    QLabel *m_uptimeLabel;
    QLabel *m_versionLabel;
    QLabel *m_identityLabel;
    QDateTime m_startTime;
    bool m_quitWithoutAsking = false;
    bool m_locked = true;
    QToolButton *m_lockButton = nullptr;
    QTimer *m_clock = nullptr;
    OsTools *m_powerTools;

    Logger *m_logger = nullptr;
    VarClient *m_client = nullptr;
    VarNode *m_manufacturer = nullptr;
    VarNode *m_product = nullptr;
    VarNode *m_version = nullptr;
    VarNode *m_serviceAction = nullptr;

    QStandardItemModel *m_model;
    QMap<TreeNode *, QList<QStandardItem *>> m_rows;
    // One icon per picture: every new QIcon renders, and keeps in the pixmap
    // cache, pictures of its own, so a row made for every board connection
    // would add them for as long as the service runs.
    QHash<QString, QIcon> m_icons;
    TreeNode *m_selected = nullptr;

    Velmora *m_core = nullptr;
    QPointer<FrmVarsDebugger> m_varsDebugger;
};
