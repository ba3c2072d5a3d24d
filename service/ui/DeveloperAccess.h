#pragma once

#include <QString>

class QWidget;

// The padlock of the main window. The access code is not in the program: the
// settings hold a salted PBKDF2 hash of the code the user chose, and with no
// code set the first unlock asks for a new one.
class DeveloperAccess
{
public:
    enum Result { Cancelled = 0, Wrong = 1, Accepted = 2 };

    // True when IN_DEVELOPER_MODE, lowered, is exactly "true".
    static bool isDeveloperMode();

    // The padlock check: Accepted at once in developer mode; otherwise asks for
    // the code (or, with none set, for a new code, which it stores).
    static int requestUnlock(QWidget *parent, const QString &label);

    // How a code is asked for; tests replace the input dialog.
    using Prompt = QString (*)(QWidget *parent, const QString &title, const QString &label, bool *ok);
    static void setPrompt(Prompt prompt);

    // "pbkdf2-sha256$iterations$salt$hash", salt and hash in hex.
    static QString hashCode(const QString &code);
    static bool matches(const QString &code, const QString &stored);
};
