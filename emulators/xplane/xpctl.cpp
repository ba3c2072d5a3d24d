#include "emulators/xplane/XpHostControl.h"

#include <QCoreApplication>
#include <QTextStream>

namespace {
const char *const kUsage =
    "usage: xpctl [-p PORT] COMMAND [ARGS]\n"
    "  dataref add NAME TYPES [ro] [len=N]  add a dataref (TYPES: int float double int_array float_array data, or a|b)\n"
    "  dataref set NAME[I] VALUE            set a value (or element I) as X-Plane would\n"
    "  dataref get NAME[I]                  print a value (or element I)\n"
    "  dataref bytes NAME [HEX]             print or set a data dataref's bytes\n"
    "  dataref info NAME                    types, finds, reads, writes, refused writes, type misuse\n"
    "  command add NAME | command info NAME add a command | its finds, begins, ends, onces, held\n"
    "  run N                                run N flight loops now\n"
    "  manual 0|1                           flight loops only on run (1) or at the plug-in's interval (0)\n"
    "  status                               enabled, callbacks, interval, passes, off-thread calls, threads\n"
    "  calls [--clear]                      the recent X-Plane calls, oldest first\n"
    "  enable | disable | callback | message FROM ID | quit\n"
    "The host listens on port 6810 unless started with --control PORT.\n";
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout), err(stderr);
    QStringList words = app.arguments().mid(1);
    quint16 port = XpHostControl::DefaultPort;
    if (words.size() >= 2 && (words[0] == QLatin1String("-p") || words[0] == QLatin1String("--port"))) {
        // A port word that does not parse becomes 0.
        port = quint16(words[1].toUInt());
        words = words.mid(2);
    }
    if (words.isEmpty() || words.first() == QLatin1String("--help")) {
        (words.isEmpty() ? err : out) << kUsage;
        return words.isEmpty() ? 2 : 0;
    }
    XpHostControl control;
    QStringList lines;
    // Arguments are joined by single spaces and the host splits on whitespace, so an argument that
    // contains spaces arrives as several words.
    if (!control.connectTo(port) || !control.command(words.join(QLatin1Char(' ')), &lines)) {
        err << "xpctl: " << control.error() << Qt::endl;
        return 1;
    }
    for (const QString &line : lines)
        out << line << Qt::endl;
    return 0;
}
