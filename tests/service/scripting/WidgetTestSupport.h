#pragma once

#include "platform/MessageBox.h"

#include <QDir>
#include <QIcon>
#include <QImage>
#include <QMessageBox>
#include <QResource>

// Helpers for the editor tests, which run offscreen.
namespace WidgetTestSupport {

// The icon pack of the built tree, so icons can be compared.
inline bool registerIcons()
{
    return QResource::registerResource(qEnvironmentVariable("VE_BUILD_DIR") + "/resources/FeatherIcons.rcc");
}

inline bool sameIcon(const QIcon &icon, const QString &resource)
{
    const QImage a = icon.pixmap(16, 16).toImage();
    return !a.isNull() && a == QIcon(resource).pixmap(16, 16).toImage();
}

// The message boxes asked ("title|text") and the answers given in turn; a box
// with no answer left takes No (or OK).
struct Boxes
{
    QStringList asked;
    QList<QMessageBox::StandardButton> answers;
};

inline Boxes &boxes()
{
    static Boxes instance;
    return instance;
}

inline void answerBoxes()
{
    MessageBox::setResponder([](QMessageBox::Icon, const QString &title, const QString &text,
                                QMessageBox::StandardButtons buttons) {
        boxes().asked << title + QLatin1Char('|') + text;
        if (!boxes().answers.isEmpty())
            return boxes().answers.takeFirst();
        return buttons.testFlag(QMessageBox::No) ? QMessageBox::No : QMessageBox::Ok;
    });
}

} // namespace WidgetTestSupport
