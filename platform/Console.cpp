/*
 * Turns Windows console colour numbers into ANSI escape sequences on standard output, written only
 * when it is a terminal.
 */
#include "platform/Console.h"

#include <cstdio>

#include <unistd.h>

namespace {

// Windows palette bits (blue 1, green 2, red 4) to the ANSI order (red 1, green 2, blue 4).
int ansiColor(int windowsColor)
{
    // Example: Windows 3 (blue and green) gives 4 | 2 = 6, which is ANSI cyan.
    return ((windowsColor & 1) ? 4 : 0) | (windowsColor & 2) | ((windowsColor & 4) ? 1 : 0);
}

} // namespace

Console *Console::instance()
{
    static Console *const console = new Console;
    return console;
}

Console::Console()
    : m_terminal(::isatty(STDOUT_FILENO) == 1)
{
}

void Console::setColor(quint16 foreground, qint16 background)
{
    if (!m_terminal)
        return;
    const int fg = foreground & 0x0f;
    const int bg = background & 0x0f;
    char sequence[32];
    // Grey on black is the console default, so it resets attributes instead of setting colours; a
    // black background alone leaves the terminal's own background.
    if (fg == 7 && bg == 0) {
        std::snprintf(sequence, sizeof sequence, "\033[0m");
    } else {
        // Bit 3 picks the bright ranges; for example foreground 12 (bright red) gives 90 + 1 = 91.
        const int fgCode = ((fg & 8) ? 90 : 30) + ansiColor(fg);
        const int bgCode = ((bg & 8) ? 100 : 40) + ansiColor(bg);
        if (bg == 0)
            std::snprintf(sequence, sizeof sequence, "\033[%dm", fgCode);
        else
            std::snprintf(sequence, sizeof sequence, "\033[%d;%dm", fgCode, bgCode);
    }
    std::fputs(sequence, stdout);
    std::fflush(stdout);
}

bool Console::minimizeWindow()
{
    return false;
}
