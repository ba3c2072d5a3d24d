/*
 * Every box goes through the private exec, which picks the first of three outcomes that applies: a
 * responder set by in-process tests answers it, the auto test hook prints it and returns its
 * default at once, or a real modal QMessageBox is shown and waited on. The named helpers only fix
 * the icon and pass their arguments on; onTop alone asks for a parentless box kept above other
 * windows. The responder is one file-wide object, so once set it answers every later box from
 * every caller until it is cleared.
 */
#include "platform/MessageBox.h"

#include "platform/TestHooks.h"

#include <cstdio>

namespace {

// The button a box takes by itself: the given default, else the first button
// in Qt's order (OK before Yes before No ...).
QMessageBox::StandardButton defaultOf(QMessageBox::StandardButtons buttons, QMessageBox::StandardButton given)
{
    // A given default is returned even when it is not among `buttons`.
    if (given != QMessageBox::NoButton)
        return given;
    // Bits are tested from the lowest upward, so the lowest set button wins: for Yes|No with no
    // given default, Yes is found before No because its bit is lower.
    for (uint bit = QMessageBox::FirstButton; bit <= QMessageBox::LastButton; bit <<= 1)
        if (buttons.testFlag(QMessageBox::StandardButton(bit)))
            return QMessageBox::StandardButton(bit);
    // An empty button set has no default.
    return QMessageBox::NoButton;
}

// Empty until setResponder is called; exec tests it as a boolean.
MessageBox::Responder responder;

} // namespace

void MessageBox::setResponder(Responder replacement)
{
    // Moving in an empty function clears it, so boxes go back to the test hook or the screen.
    responder = std::move(replacement);
}

QMessageBox::StandardButton MessageBox::show(QMessageBox::Icon icon, QWidget *parent, const QString &title,
                                             const QString &text, QMessageBox::StandardButtons buttons,
                                             QMessageBox::StandardButton defaultButton)
{
    return exec(icon, parent, title, text, buttons, defaultButton, false);
}

QMessageBox::StandardButton MessageBox::onTop(QMessageBox::Icon icon, const QString &title, const QString &text)
{
    return exec(icon, nullptr, title, text, QMessageBox::Ok, QMessageBox::NoButton, true);
}

QMessageBox::StandardButton MessageBox::exec(QMessageBox::Icon icon, QWidget *parent, const QString &title,
                                             const QString &text, QMessageBox::StandardButtons buttons,
                                             QMessageBox::StandardButton defaultButton, bool stayOnTop)
{
    // The responder comes before the auto hook and never sees the parent or the default; its
    // answer is returned as it is.
    if (responder)
        return responder(icon, title, text, buttons);
    if (TestHooks::messageBoxAuto()) {
        std::fprintf(stderr, "MessageBox [%s] %s\n", qUtf8Printable(title), qUtf8Printable(text));
        std::fflush(stderr);
        return defaultOf(buttons, defaultButton);
    }
    QMessageBox box(icon, title, text, buttons, parent);
    // Without a given default the choice is left to QMessageBox.
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    // The flag is set before exec so that it applies when the box is first shown.
    if (stayOnTop)
        box.setWindowFlags(box.windowFlags() | Qt::WindowStaysOnTopHint);
    // exec returns the clicked standard button's value as an int.
    return QMessageBox::StandardButton(box.exec());
}

QMessageBox::StandardButton MessageBox::warning(QWidget *parent, const QString &title, const QString &text,
                                                QMessageBox::StandardButtons buttons,
                                                QMessageBox::StandardButton defaultButton)
{
    return show(QMessageBox::Warning, parent, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton MessageBox::information(QWidget *parent, const QString &title, const QString &text)
{
    return show(QMessageBox::Information, parent, title, text);
}

QMessageBox::StandardButton MessageBox::question(QWidget *parent, const QString &title, const QString &text,
                                                 QMessageBox::StandardButtons buttons,
                                                 QMessageBox::StandardButton defaultButton)
{
    return show(QMessageBox::Question, parent, title, text, buttons, defaultButton);
}
