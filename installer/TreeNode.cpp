#include "installer/TreeNode.h"

#include "installer/FrmPrincipal.h"

namespace Installer {

namespace {

// The name the rows' column type is known by. It is taken only while free: the
// service's tree has a column type of the same name, and a program that shows
// both windows (the gallery) keeps the service's.
void registerTreeColumn()
{
    static const bool once = [] {
        const QMetaType named = QMetaType::fromName("TreeColumn");
        if (!named.isValid())
            qRegisterMetaType<Installer::TreeColumn>("TreeColumn");
        return true;
    }();
    Q_UNUSED(once);
}

} // namespace

TreeNode::TreeNode(TreeNode *base, QObject *parent)
    : QObject(parent)
    , m_base(base)
{
    registerTreeColumn();
    if (FrmPrincipal *window = FrmPrincipal::instance()) {
        connect(this, &TreeNode::signalTreeAppend, window, &FrmPrincipal::slotTreeAppend);
        connect(this, &TreeNode::signalTreeRemove, window, &FrmPrincipal::slotTreeRemove);
        connect(this, &TreeNode::signalTreeUpdate, window, &FrmPrincipal::slotTreeUpdate);
    }
    emit signalTreeAppend(m_base, this, QString(), QStringLiteral("-- NONE --"));
}

TreeNode::~TreeNode()
{
    emit signalTreeRemove(this);
    disconnect();
}

void TreeNode::change(QString &member, const QString &value, TreeColumn column)
{
    if (member == value)
        return;
    member = value;
    emit signalTreeUpdate(this, column, value);
}

void TreeNode::setText(const QString &text) { change(m_text, text, TreeColumnName); }
void TreeNode::setLocation(const QString &location) { change(m_location, location, TreeColumnLocation); }
void TreeNode::setStatus(const QString &status) { change(m_status, status, TreeColumnStatus); }
void TreeNode::setIcon(const QString &iconPath) { change(m_icon, iconPath, TreeColumnIcon); }

void TreeNode::setChecked(bool value)
{
    if (m_checked == value)
        return;
    m_checked = value;
    emit signalTreeUpdate(this, TreeColumnLocation, m_location);
}

} // namespace Installer
