#pragma once

#include <QtGlobal>

// The program's console: text colours of the Windows console palette (0 black
// .. 7 grey .. 15 white; bit 0 blue, 1 green, 2 red, 3 bright) shown as ANSI
// escapes. Colours are written only when standard output is a terminal, as the
// Windows call has no effect on a redirected handle.
class Console
{
public:
    static Console *instance();

    void setColor(quint16 foreground, qint16 background);

    // Minimises the console window; false when the process has none (always
    // so on Linux, where a terminal window is not the program's to move).
    bool minimizeWindow();

private:
    Console();
    bool m_terminal = false;
};
