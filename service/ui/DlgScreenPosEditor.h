#pragma once

#include <QDialog>
#include <QModelIndex>
#include <QPointer>

class QListWidgetItem;
class ScreenPos;
class WindowPlacement;

namespace Ui {
class DlgScreenPosEditor;
}

// The window in which the user lists, creates, changes and deletes the
// window-placement rules. It works on the live rules of the one ScreenPos: an
// applied rule takes effect at once and is saved at once. Browsing (the list
// usable, the rule's fields hidden) or editing (the list off, the fields
// shown). Several may be open; each lists the rules it knew when it opened
// and those it added itself. A window of its own that deletes itself when
// closed.
class DlgScreenPosEditor : public QDialog
{
    Q_OBJECT

public:
    // The list item's role holding its rule's name.
    static constexpr int nameRole = Qt::UserRole + 1;

    explicit DlgScreenPosEditor(QWidget *parent = nullptr);
    ~DlgScreenPosEditor() override;

    // Opens one more editor, without parent and not modal: what every action
    // of the "Screen Position" row does.
    static void openFromTree(quint8 action);

    bool isEditing() const;

public slots:
    void on_btnScreenPosCreate_clicked();
    void on_btnScreenPosDelete_clicked();
    void on_listScreenPos_doubleClicked(const QModelIndex &index);
    void on_btnApply_clicked();
    void on_btnCancel_clicked();

private:
    void addItem(const QString &name);
    void setEditing(bool editing);
    void showRule(const WindowPlacement &rule);
    void takeRule(WindowPlacement &rule) const;

    Ui::DlgScreenPosEditor *m_ui;
    QPointer<ScreenPos> m_screenPos;
};
