#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QSortFilterProxyModel;
class QStandardItemModel;
class QStatusBar;
class QTimer;

namespace Ui {
class VarDebugger;
}

// What the two variable debuggers share: the form (search field, tree, status
// bar), the item model behind a filter proxy, the search and the copy key.
// The search filters case-sensitively over every column and keeps the parents
// of matching rows; Ctrl+C puts the current cell's text on the clipboard, and
// no other key reaches the dialog's own handling (Escape does not close it).
class VarDebuggerWindow : public QDialog
{
    Q_OBJECT

public:
    struct Column
    {
        const char *header;
        int width;
    };

    QStandardItemModel *model() const { return m_model; }
    QSortFilterProxyModel *proxy() const { return m_proxy; }
    QStatusBar *statusBar() const { return m_statusBar; }

public slots:
    void on_edSearch_textChanged(const QString &arg1);

protected:
    VarDebuggerWindow(const char *objectName, const char *title, QWidget *parent);
    ~VarDebuggerWindow() override;

    // After the rows are in the model: the proxy, the headers with their widths
    // and an empty last header one pixel wide, the statistics label, and the
    // refresh timer's interval.
    void finish(const Column *columns, int count, const QString &statistics);
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    Ui::VarDebugger *m_ui;
    QStandardItemModel *m_model;
    QSortFilterProxyModel *m_proxy;
    QStatusBar *m_statusBar = nullptr;
    QTimer *m_timer;

private:
    void copyCurrentCell();
};
