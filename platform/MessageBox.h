#pragma once

#include <QMessageBox>
#include <QString>

#include <functional>

class QWidget;

// Message boxes of the GUI programs. With VE_TEST_MSGBOX=auto a box is not
// shown: its title and text go to standard error as one line
// ("MessageBox [title] text") and its default button is taken at once.
class MessageBox
{
public:
    static QMessageBox::StandardButton show(QMessageBox::Icon icon, QWidget *parent, const QString &title,
                                            const QString &text,
                                            QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                            QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

    static QMessageBox::StandardButton warning(QWidget *parent, const QString &title, const QString &text,
                                               QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                               QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
    static QMessageBox::StandardButton information(QWidget *parent, const QString &title, const QString &text);
    // A box with no parent and its OK button that stays on top of every other
    // window, so that it is not lost behind the window it speaks of.
    static QMessageBox::StandardButton onTop(QMessageBox::Icon icon, const QString &title, const QString &text);
    static QMessageBox::StandardButton question(QWidget *parent, const QString &title, const QString &text,
                                                QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No,
                                                QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

    // In-process tests answer the boxes themselves: while a responder is set,
    // every box goes to it instead of the screen. An empty one removes it.
    using Responder = std::function<QMessageBox::StandardButton(QMessageBox::Icon icon, const QString &title,
                                                                const QString &text,
                                                                QMessageBox::StandardButtons buttons)>;
    static void setResponder(Responder responder);

private:
    static QMessageBox::StandardButton exec(QMessageBox::Icon icon, QWidget *parent, const QString &title,
                                            const QString &text, QMessageBox::StandardButtons buttons,
                                            QMessageBox::StandardButton defaultButton, bool stayOnTop);
};
