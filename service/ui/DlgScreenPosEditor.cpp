/*
 * Edits the live rules of ScreenPos. The list shows rule names; Create or a double click fills the
 * form. Apply copies the form into the rule of that name, creating it if new, then applies it at
 * once and saves. showRule and takeRule move values between a WindowPlacement and the form. Delete
 * asks first and drops the list item only once the store has removed the rule.
 */
#include "service/ui/DlgScreenPosEditor.h"

#include "ui_DlgScreenPosEditor.h"

#include "common/Logger.h"
#include "platform/MessageBox.h"
#include "service/ui/ScreenPos.h"
#include "service/ui/WindowPlacement.h"

#include <QIcon>

DlgScreenPosEditor::DlgScreenPosEditor(QWidget *parent)
    : QDialog(parent), m_ui(new Ui::DlgScreenPosEditor), m_screenPos(ScreenPos::instance())
{
    m_ui->setupUi(this);
    // Deleted on close, so openFromTree can create editors with new and keep no pointer to them.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowStaysOnTopHint);
    // With ScreenPos gone the list stays empty, and Apply and Delete return early.
    if (m_screenPos)
        for (const QString &name : m_screenPos->rules().keys())
            addItem(name);
    // Starts browsing with no current row, so Delete does nothing until a row is picked.
    m_ui->listScreenPos->setCurrentRow(-1);
    setEditing(false);
}

DlgScreenPosEditor::~DlgScreenPosEditor()
{
    delete m_ui;
}

void DlgScreenPosEditor::openFromTree(quint8)
{
    (new DlgScreenPosEditor(nullptr))->show();
}

bool DlgScreenPosEditor::isEditing() const
{
    // Editing is defined as the list group being disabled; setEditing is what toggles it.
    return !m_ui->gbItens->isEnabled();
}

void DlgScreenPosEditor::addItem(const QString &name)
{
    auto *item = new QListWidgetItem(QIcon(QStringLiteral(":/FeatherIcons/square.svg")), name);
    // The name is kept in its own role as well as in the text, and lookups read the role.
    item->setData(nameRole, name);
    m_ui->listScreenPos->addItem(item);
}

void DlgScreenPosEditor::setEditing(bool editing)
{
    m_ui->gbItens->setEnabled(!editing);
    m_ui->gbWindow->setVisible(editing);
    if (editing)
        m_ui->ed_name->setFocus();
}

void DlgScreenPosEditor::showRule(const WindowPlacement &rule)
{
    m_ui->cb_enabled->setChecked(rule.enabled);
    m_ui->ed_name->setText(rule.name);
    m_ui->ed_name_class->setText(rule.name_class);
    m_ui->ed_name_window->setText(rule.name_window);
    m_ui->sb_pos_left->setValue(rule.pos_left);
    m_ui->sb_pos_top->setValue(rule.pos_top);
    m_ui->sb_pos_width->setValue(rule.pos_width);
    m_ui->sb_pos_heigth->setValue(rule.pos_heigth);
    m_ui->cb_remove_border->setChecked(rule.remove_border);
    m_ui->cb_bring_window_to_front->setChecked(rule.bring_window_to_front);
    m_ui->cb_force_mouse_click->setChecked(rule.force_mouse_click);
    m_ui->cb_force_window_close->setChecked(rule.force_window_close);
    m_ui->cb_force_window_minimize->setChecked(rule.force_window_minimize);
    m_ui->cb_force_window_maximize->setChecked(rule.force_window_maximize);
}

void DlgScreenPosEditor::takeRule(WindowPlacement &rule) const
{
    rule.enabled = m_ui->cb_enabled->isChecked();
    rule.name = m_ui->ed_name->text();
    rule.name_class = m_ui->ed_name_class->text();
    rule.name_window = m_ui->ed_name_window->text();
    rule.pos_left = m_ui->sb_pos_left->value();
    rule.pos_top = m_ui->sb_pos_top->value();
    rule.pos_width = m_ui->sb_pos_width->value();
    rule.pos_heigth = m_ui->sb_pos_heigth->value();
    rule.remove_border = m_ui->cb_remove_border->isChecked();
    rule.bring_window_to_front = m_ui->cb_bring_window_to_front->isChecked();
    rule.force_mouse_click = m_ui->cb_force_mouse_click->isChecked();
    rule.force_window_close = m_ui->cb_force_window_close->isChecked();
    rule.force_window_minimize = m_ui->cb_force_window_minimize->isChecked();
    rule.force_window_maximize = m_ui->cb_force_window_maximize->isChecked();
}

void DlgScreenPosEditor::on_btnScreenPosCreate_clicked()
{
    // A default-built rule clears the form; nothing is stored until Apply.
    showRule(WindowPlacement());
    setEditing(true);
}

void DlgScreenPosEditor::on_listScreenPos_doubleClicked(const QModelIndex &index)
{
    // A name no longer in the rules yields null and leaves the form closed.
    const WindowPlacement *rule =
        m_screenPos ? m_screenPos->rules().value(index.data(nameRole).toString()) : nullptr;
    if (!rule)
        return;
    showRule(*rule);
    setEditing(true);
}

void DlgScreenPosEditor::on_btnApply_clicked()
{
    const QString name = m_ui->ed_name->text();
    // An empty name cannot key a rule, so focus goes back to the name field.
    if (name.isEmpty() || !m_screenPos) {
        m_ui->ed_name->setFocus();
        return;
    }
    // operator[] inserts a null entry for a new name, and the reference lets the new rule fill
    // that same entry. A renamed rule is stored under the new name, and the entry under the old
    // name stays.
    WindowPlacement *&rule = m_screenPos->rules()[name];
    if (!rule) {
        rule = new WindowPlacement;
        addItem(name);
    }
    takeRule(*rule);
    // The rule takes effect before the save; if the save fails, the rule stays active and the
    // failure is only logged.
    rule->apply(true);
    if (!m_screenPos->save())
        Logger::instance()->writeWarning("%s, rules not saved to %s.", qUtf8Printable(m_screenPos->path()),
                                         qUtf8Printable(m_screenPos->storeFile()));
}

void DlgScreenPosEditor::on_btnCancel_clicked()
{
    // Clearing the current row and the selection before browsing again leaves Delete with nothing
    // to act on.
    m_ui->listScreenPos->setCurrentRow(-1);
    m_ui->listScreenPos->clearSelection();
    setEditing(false);
}

void DlgScreenPosEditor::on_btnScreenPosDelete_clicked()
{
    QListWidgetItem *item = m_ui->listScreenPos->currentItem();
    if (!item || !m_screenPos)
        return;
    // Any answer but Yes keeps the rule.
    if (MessageBox::question(this, QStringLiteral("ScreenPos Editor"),
                             QStringLiteral("Would you like to remove '%1' ?").arg(item->text()),
                             QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    // A rule the store could not give up stays, in the list too.
    if (!m_screenPos->removeRule(item->data(nameRole).toString())) {
        Logger::instance()->writeWarning("%s, rule \"%s\" not removed from %s.", qUtf8Printable(m_screenPos->path()),
                                         qUtf8Printable(item->text()), qUtf8Printable(m_screenPos->storeFile()));
        return;
    }
    // takeItem only unlinks the item from the list; delete then frees it.
    delete m_ui->listScreenPos->takeItem(m_ui->listScreenPos->row(item));
    m_ui->listScreenPos->setCurrentRow(-1);
    m_ui->listScreenPos->clearSelection();
}
