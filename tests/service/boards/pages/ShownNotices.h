#pragma once

// The message boxes the board windows really show (no responder set): each
// one's title, text, icon and window flags as a user would meet it, then OK.
// Header-only.
#include <QApplication>
#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QTimer>

class ShownNotices : public QObject
{
public:
    struct Notice
    {
        QString title;
        QString text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        bool onTop = false;
        bool parentless = false;
    };

    ShownNotices()
    {
        // The boxes are modal: the poll runs inside their own event loop.
        connect(&m_poll, &QTimer::timeout, this, [this] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            seen.append({box->windowTitle(), box->text(), box->icon(),
                         box->windowFlags().testFlag(Qt::WindowStaysOnTopHint), box->parentWidget() == nullptr});
            box->done(QMessageBox::Ok);
        });
        m_poll.start(10);
    }

    QList<Notice> seen;

private:
    QTimer m_poll;
};
