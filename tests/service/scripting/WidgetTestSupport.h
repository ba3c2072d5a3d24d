#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QImage>
#include <QMessageBox>
#include <QResource>
#include <QTimer>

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

// Answers the next modal message box with the button, as a person would click it.
inline void answerNextBox(QMessageBox::StandardButton button)
{
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, button] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        timer->stop();
        timer->deleteLater();
        if (QAbstractButton *b = box->button(button))
            b->click();
    });
    timer->start();
}

} // namespace WidgetTestSupport
