#pragma once

#include <QString>

#include <functional>

class QWidget;

// File dialogs of the GUI programs, behind one seam: a test installs an answerer
// that returns the name a person would have chosen (empty for Cancel) and sees
// which dialog was asked for.
class FileDialog
{
public:
    enum Kind { Open, Save };

    using Answerer = std::function<QString(Kind kind, const QString &caption, const QString &dir, const QString &filter)>;

    static QString getOpenFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter);
    static QString getSaveFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter);

    // Replaces every dialog until it is cleared with an empty answerer.
    static void setAnswerer(Answerer answerer);
};
