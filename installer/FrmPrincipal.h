/*
 * Declares the main window, which owns the environment copy and the four modules built from it,
 * keeps the model and a map from each TreeNode to the items of its row, and exposes three slots
 * for adding, removing and relabelling rows. Row changes arrive only through these slots; user
 * ticks go the other way, from the model to the nodes.
 */
#pragma once

#include "installer/InstallerEnvironment.h"
#include "installer/MsfsAddonInstaller.h"
#include "installer/P3dAddonInstaller.h"
#include "installer/ServiceAutostart.h"
#include "installer/TreeNode.h"
#include "installer/XPlaneAddonInstaller.h"

#include <QList>
#include <QMainWindow>
#include <QMap>
#include <QTimer>

#include <memory>

class Logger;
class QLabel;
class QStandardItem;
class QStandardItemModel;

namespace Installer {

namespace Ui {
class FrmPrincipal;
}

// The installer's window: the simulators and the service found on the machine
// as a checkable tree, and the buttons that install or remove the ticked rows.
class FrmPrincipal : public QMainWindow
{
    Q_OBJECT

public:
    // env is copied into m_env, and the modules are constructed from that copy.
    explicit FrmPrincipal(const InstallerEnvironment &env, QWidget *parent = nullptr);
    ~FrmPrincipal() override;

    // The window rows connect to; null while there is none.
    static FrmPrincipal *instance();

    QStandardItemModel *model() const { return m_model; }
    const MsfsAddonInstaller &msfs() const { return m_msfs; }
    const P3dAddonInstaller &p3d() const { return m_p3d; }
    const XPlaneAddonInstaller &xplane() const { return m_xplane; }
    const ServiceAutostart &service() const { return m_service; }

public slots:
    // A null base makes a top-level row; a base without a row yet makes the call do nothing.
    void slotTreeAppend(Installer::TreeNode *base, Installer::TreeNode *current, const QString &icon,
                        const QString &text);
    void slotTreeRemove(Installer::TreeNode *current);
    void slotTreeUpdate(Installer::TreeNode *current, Installer::TreeColumn column, const QString &text);

protected:
    void closeEvent(QCloseEvent *event) override;

private slots:
    void updateClock();
    void on_actionExit_triggered();
    void on_btnInstall_clicked();
    void on_btnUninstall_clicked();
    void on_tabWidget_currentChanged(int index);
    void on_actionAboutQt_triggered();
    void onItemChanged(QStandardItem *item);

private:
    void buildTree();
    void scrollToTop();
    TreeNode *makeNode(TreeNode *base, const QString &icon, const QString &text);

    std::unique_ptr<Ui::FrmPrincipal> ui;
    Logger *m_log = nullptr;
    QLabel *m_clockLabel;
    QLabel *m_versionLabel;
    // Name, location and status items of each node's row, in that order; the model owns the items,
    // and the name item is the parent of child rows.
    QMap<TreeNode *, QList<QStandardItem *>> m_rows;
    QStandardItemModel *m_model;
    // Must stay declared before the modules, which are constructed from it.
    InstallerEnvironment m_env;
    MsfsAddonInstaller m_msfs;
    P3dAddonInstaller m_p3d;
    XPlaneAddonInstaller m_xplane;
    ServiceAutostart m_service;
    QTimer m_clock;
};

} // namespace Installer
