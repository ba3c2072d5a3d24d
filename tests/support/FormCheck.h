#pragma once

// Checks a built form against a table of its objects: each name found with
// its class, under its parent (a widget, a layout, or the tab widget of a tab
// page) and, in a grid layout, at its row and column; and names that must not
// exist. Header-only: the test links Qt Widgets.

#include <QGridLayout>
#include <QLayout>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

struct FormObject
{
    const char *name;
    const char *className;
    const char *parent;   // nullptr for the form itself
    int row = -1;         // in a grid layout; -1 elsewhere
    int column = -1;
};

namespace FormCheck {

// Qt's own objects: unnamed, or named "qt_..." or "_..." (a main window's layout).
inline bool isQtOwn(const QObject *object)
{
    const QString name = object->objectName();
    return name.isEmpty() || name.startsWith(QLatin1String("qt_")) || name.startsWith(QLatin1Char('_'));
}

// The form's layout that holds the object directly, or nullptr.
inline QLayout *holder(QWidget *form, QObject *object)
{
    for (QLayout *layout : form->findChildren<QLayout *>()) {
        if (isQtOwn(layout))
            continue;
        for (int i = 0; i < layout->count(); ++i) {
            QLayoutItem *item = layout->itemAt(i);
            if (item && (item->widget() == object || item->layout() == object))
                return layout;
        }
    }
    return nullptr;
}

// The nearest parent of the form's own, passing over Qt's (the stacked widget
// of a tab widget, the viewport of a scroll area).
inline QObject *namedParent(QObject *object)
{
    QObject *p = object->parent();
    while (p && isQtOwn(p))
        p = p->parent();
    return p;
}

// Empty when the form matches the table; else one line per difference.
inline QStringList check(QWidget *form, const QList<FormObject> &table, const QStringList &absent = {})
{
    QStringList wrong;
    for (const FormObject &entry : table) {
        const QString name = QLatin1String(entry.name);
        QObject *object = form->objectName() == name ? form : form->findChild<QObject *>(name);
        if (!object) {
            wrong << name + QStringLiteral(": missing");
            continue;
        }
        if (!object->inherits(entry.className))
            wrong << name + QStringLiteral(": a %1, not a %2").arg(QLatin1String(object->metaObject()->className()),
                                                                   QLatin1String(entry.className));
        if (!entry.parent)
            continue;
        QLayout *layout = holder(form, object);
        QObject *parent = layout ? static_cast<QObject *>(layout) : namedParent(object);
        if (!parent || parent->objectName() != QLatin1String(entry.parent)) {
            wrong << name + QStringLiteral(": under %1, not %2")
                                .arg(parent ? parent->objectName() : QStringLiteral("nothing"),
                                     QLatin1String(entry.parent));
            continue;
        }
        if (entry.row < 0)
            continue;
        auto *grid = qobject_cast<QGridLayout *>(layout);
        int index = -1;
        for (int i = 0; grid && i < grid->count(); ++i)
            if (grid->itemAt(i)->widget() == object || grid->itemAt(i)->layout() == object)
                index = i;
        int row = -1, column = -1, rowSpan = 0, columnSpan = 0;
        if (index >= 0)
            grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
        if (row != entry.row || column != entry.column)
            wrong << name + QStringLiteral(": at %1,%2, not %3,%4").arg(row).arg(column).arg(entry.row).arg(entry.column);
    }
    for (const QString &name : absent)
        if (form->findChild<QObject *>(name))
            wrong << name + QStringLiteral(": must not exist");
    return wrong;
}

} // namespace FormCheck
