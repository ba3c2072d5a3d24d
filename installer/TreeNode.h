#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>

namespace Installer {

// The column a row update is about.
enum TreeColumn : int {
    TreeColumnName = 0,       // text of the first cell
    TreeColumnLocation = 1,   // text of the second cell, with the check box of a checkable row
    TreeColumnStatus = 2,     // text of the third cell
    TreeColumnIcon = 3,       // icon of the first cell (an icon resource path)
};

// One row of the installer's tree. Its owner only sets texts and flags; the row
// tells the main window through its signals, connected when it is made to the
// window FrmPrincipal::instance() names. Rows are made and changed on the GUI
// thread only, so each setter has updated the view when it returns.
class TreeNode : public QObject
{
    Q_OBJECT

public:
    TreeNode(TreeNode *base, QObject *parent);
    ~TreeNode() override;

    void setText(const QString &text);
    void setLocation(const QString &location);
    void setStatus(const QString &status);
    void setIcon(const QString &iconPath);
    void setChecked(bool value);

    TreeNode *base() const { return m_base; }
    QString text() const { return m_text; }
    QString location() const { return m_location; }
    QString status() const { return m_status; }
    QString icon() const { return m_icon; }
    bool checked() const { return m_checked; }

    // Set by the owner, with no announcement: the row shows a check box.
    bool checkable = false;

signals:
    void signalTreeAppend(Installer::TreeNode *base, Installer::TreeNode *current, const QString &icon,
                          const QString &text);
    void signalTreeRemove(Installer::TreeNode *current);
    void signalTreeUpdate(Installer::TreeNode *current, Installer::TreeColumn column, const QString &text);

private:
    void change(QString &member, const QString &value, TreeColumn column);

    TreeNode *m_base;
    QString m_text;
    QString m_location;
    bool m_checked = false;
    QString m_status;
    QString m_icon;
};

} // namespace Installer

Q_DECLARE_METATYPE(Installer::TreeColumn)
