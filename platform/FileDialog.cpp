/*
 * Each dialog call goes to the installed answerer when it is set, passing the kind and texts but
 * not the parent; otherwise it shows the real QFileDialog.
 */
#include "platform/FileDialog.h"

#include <QFileDialog>

namespace {

FileDialog::Answerer &answerer()
{
    // Built on first use and empty until setAnswerer gives it a function.
    static FileDialog::Answerer instance;
    return instance;
}

} // namespace

QString FileDialog::getOpenFileName(QWidget *parent, const QString &caption, const QString &dir,
                                    const QString &filter)
{
    if (answerer())
        return answerer()(Open, caption, dir, filter);
    return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

QString FileDialog::getSaveFileName(QWidget *parent, const QString &caption, const QString &dir,
                                    const QString &filter)
{
    if (answerer())
        return answerer()(Save, caption, dir, filter);
    return QFileDialog::getSaveFileName(parent, caption, dir, filter);
}

void FileDialog::setAnswerer(Answerer a)
{
    answerer() = std::move(a);
}
