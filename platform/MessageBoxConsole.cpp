/*
 * Prints the box as one line on standard error and returns Ok at once; the auto test hook only
 * appends " [OK]" to that line.
 */
#include "platform/MessageBoxConsole.h"

#include "platform/TestHooks.h"

#include <cstdio>

MessageBoxConsole::Button MessageBoxConsole::information(const QString &title, const QString &text)
{
    std::fprintf(stderr, "[MessageBox] %s: %s%s\n", qUtf8Printable(title), qUtf8Printable(text),
                 TestHooks::messageBoxAuto() ? " [OK]" : "");
    std::fflush(stderr);
    return Ok;
}
