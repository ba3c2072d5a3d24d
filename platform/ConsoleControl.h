#pragma once

#include <QtGlobal>

// Console control events. Ctrl+C arrives as SIGINT (type 0); SIGTERM stands for
// the other events (closing the console, log-off, shutdown: type 2). As on
// Windows, the handler runs on a thread of its own, never inside the signal;
// when it returns false the default handling ends the process.
class ConsoleControl
{
public:
    enum Type : quint32 { CtrlC = 0, CtrlBreak = 1, Close = 2 };
    using Handler = bool (*)(quint32 type);

    // Installs the handler once per process; false when that fails.
    static bool setHandler(Handler handler);
};
