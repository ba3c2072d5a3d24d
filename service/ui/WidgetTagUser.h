#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QWidget>

#include <cstddef>

namespace Ui {
class WidgetTagUser;
}

// The page of a board's user tag (its 32- or 58-byte tag block): the name the
// user gives the board, shown in the main window's "Tag" column.
class WidgetTagUser : public QWidget
{
    Q_OBJECT

public:
    explicit WidgetTagUser(QWidget *parent = nullptr);
    ~WidgetTagUser() override;

    // Shows the UTF-8 text up to its first 0 byte, never past the end of the
    // bytes given (a QByteArray, a char array, QByteArrayView::fromArray of a
    // quint8 array), with at most maxLength characters; invalid UTF-8 shows
    // as U+FFFD.
    void setTag(QByteArrayView text, int maxLength);
    // The field's text as UTF-8 into out: at most count - 1 bytes, cut after
    // the last whole character that fits, then a 0 byte; the bytes after it
    // are not touched. Nothing is written when out is null or count is 0.
    void getTag(char *out, std::size_t count) const;

    // The whole block, 32 or 58 bytes: shown with at most 31 characters;
    // stored into its first 32 bytes only. False, with nothing shown or
    // changed, for any other size.
    bool showBlock(const QByteArray &block);
    bool storeBlock(QByteArray &block) const;

signals:
    void onRefresh();
    void onSave();

private slots:
    void on_btnUserRefresh_clicked();
    void on_btnUserSave_clicked();

private:
    Ui::WidgetTagUser *m_ui;
};
