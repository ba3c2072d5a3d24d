#pragma once

#include <QString>

// Message boxes of console programs, which have no window to put one on (the
// plug-in's entry in the simulator's menu). The box is a line on standard
// error, taken with its default button at once, so it never blocks the
// caller; callers still show it with no lock held, as a real box would wait.
class MessageBoxConsole
{
public:
    enum Button { Ok = 1 };

    static Button information(const QString &title, const QString &text);
};
