#include "emulators/simulator/SimControlClient.h"

#include <QCoreApplication>
#include <QTextStream>

namespace {
const char *const kUsage =
    "usage: simctl COMMAND [ARGS]\n"
    "  set NAME VALUE          set a simulator variable (number, text, or a,b,c for structures)\n"
    "  get NAME                print a variable's value\n"
    "  vars                    list variables: name, value, units\n"
    "  events [--clear]        events the plug-in transmitted, oldest first: NAME DATA DATA_AS_U32\n"
    "  pause 0|1               pause or run the simulation\n"
    "  sim 0|1                 stop or start the simulation (\"Sim\" event)\n"
    "  frame FPS RATE          frame rate and simulation rate reported each frame\n"
    "  menu                    click the plug-in's entry in the add-on menu\n"
    "  accept 0|1              accept or refuse new SimConnect sessions\n"
    "  fail FUNCTION CODE|off  force a result code for a SimConnect function (e.g. TransmitClientEvent 0x80004005)\n"
    "  refuse NAME [off]       refuse a variable or event name in definitions\n"
    "  inject HEX              hand these raw bytes out as the next SimConnect message\n"
    "  appname TEXT            application name sent when a session opens\n"
    "  calls|setdata [--clear] SimConnect call log | values written by clients\n"
    "  module log [--clear] | on | off | auto 0|1 | status COMMAND VALUE | answer COMMAND | raw HEX\n"
    "  fsuipc set OFFSET HEX | get OFFSET SIZE   FSUIPC offsets: hexadecimal offset, bytes in hexadecimal\n"
    "  fsuipc on|off | log [--clear]              FSUIPC present or not; its exchanges, one line each\n"
    "  fsuipc fault short|drop|oversize|off       spoil the next FSUIPC answer\n"
    "  status                  simulator state and sessions\n"
    "  quit                    end the simulation (sessions get a quit message)\n"
    "The stand-in is found through VE_TEST_SIM_ENDPOINT (host:port) or the address it announced.\n";
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout), err(stderr);
    const QStringList words = app.arguments().mid(1);
    if (words.isEmpty() || words.first() == QLatin1String("help") || words.first() == QLatin1String("--help")) {
        (words.isEmpty() ? err : out) << kUsage;
        return words.isEmpty() ? 2 : 0;
    }
    SimControlClient client;
    QString text;
    // The command is tried only after the connection succeeds, and both failures are reported
    // through the same client.error() text.
    if (!client.connectToStandin() || !client.command(words, &text)) {
        err << "simctl: " << client.error() << Qt::endl;
        return 1;
    }
    // A command that answers with no text prints nothing, not an empty line.
    if (!text.isEmpty())
        out << text << Qt::endl;
    return 0;
}
