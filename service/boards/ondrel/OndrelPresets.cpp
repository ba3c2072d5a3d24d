// Writes the device files of the two factory boards, which the service embeds
// as presets: ondrelpresets <output folder>. Built and run by the build, so the
// entries carry the signatures of the JsonStore the service reads them with.
// With --demo <file> it writes the device file of the demo board instead: its
// first input presses the autopilot master, its first output shows the
// landing light.

#include "common/JsonStore.h"
#include "service/boards/ondrel/ControlScripts.h"

#include <QCoreApplication>
#include <QDir>
#include <QString>

#include <cstdio>

using namespace DevOndrel_v1_00;

namespace {

// Builds the parameters block that every script here starts with. Aircraft and enabled are fixed,
// and tag and delay are filled in, so head("Compass", 100) gives tag = "Compass" and delay = 100.
QString head(const QString &tag, int delay)
{
    return QStringLiteral("parameters = {\n"
                          "  aircraft = \"Factory\",\n"
                          "  tag = \"%1\",\n"
                          "  enabled = true,\n"
                          "  delay = %2\n"
                          "}\n")
        .arg(tag)
        .arg(delay);
}

QString eventScript()
{
    // Shared by both factory boards: the user variable goes to 1 on attach and back to 0 on
    // detach, and the running and failure hooks are left empty.
    return QStringLiteral("\nlocal status = VarNode(\"user:ondrel.factory.running;uint8\")\n\n"
                          "function on_device_attach()\n  status:setValue(1)\nend\n\n"
                          "function on_device_running()\n\nend\n\n"
                          "function on_device_failure()\n\nend\n\n"
                          "function on_device_detach()\n  status:setValue(0)\nend\n");
}

QString compassScript()
{
    // Turns the simulator's magnetic heading into tenths of a degree, rounded half up and wrapped
    // at 3600. Example: 359.96 gives floor(3599.6 + 0.5) = 3600, and 3600 % 3600 = 0.
    return head(QStringLiteral("Compass"), 100) +
           QStringLiteral("\nlocal heading = VarNode(\"scvar:PLANE HEADING DEGREES MAGNETIC;Degrees;FLOAT64\", 1)\n\n"
                          "function compass_init()\n\nend\n\n"
                          "-- Tenths of a degree, 0 to 3599, backlight on\n"
                          "function compass_exec()\n"
                          "  local angle = math.floor(heading:getValue() * 10 + 0.5) % 3600\n"
                          "  return 1, angle\n"
                          "end");
}

QString encoderScript(int n)
{
    // Delay 0, with n one-based for the tag and variable name. The final arg(n) fills only the
    // script's %1, because head() has already replaced its own.
    return head(QStringLiteral("Encoder %1").arg(n), 0) +
           QStringLiteral("\nlocal var = VarNode(\"user:ondrel.factory.encoder.%1;int32\")\n\n"
                          "function encoder_init()\n  return 1 -- 0=blue, 1=alps, 2=cts288\nend\n\n"
                          "-- Every step counts, also those the link has not sent yet\n"
                          "function encoder_exec(value)\n  var:appendValue(value)\n  return value\nend")
               .arg(n);
}

QString inputScript(int bank, int port)
{
    // Bank and port arrive one-based here and only name the tag and variable; each input event
    // returns the same value it stores.
    return head(QStringLiteral("Input %1.%2").arg(bank).arg(port), 100) +
           QStringLiteral("\nlocal var = VarNode(\"user:ondrel.factory.input.%1.%2;uint8\")\n\n"
                          "function input_init()\n\nend\n\n"
                          "function input_event_down()\n  var:setValue(1)\n  return 1\nend\n\n"
                          "function input_event_up()\n  var:setValue(0)\n  return 0\nend")
               .arg(bank)
               .arg(port);
}

QString outputScript(int port)
{
    // Outputs exist only in the first bank, so the bank in the tag and variable name is always 1.
    return head(QStringLiteral("Output 1.%1").arg(port), 250) +
           QStringLiteral("\nlocal var = VarNode(\"user:ondrel.factory.output.1.%1;uint8\", 1)\n\n"
                          "function output_init()\n\nend\n\n"
                          "function output_exec()\n  return ( var:getValue() == 1 )\nend")
               .arg(port);
}

// Zero-based keys: input (0, 0) and output (0, 0) are the first of each. The demo file carries no
// device-events script.
JsonStore demo()
{
    JsonStore store;
    store.setValue(ControlScripts::key(KindInput, 0, 0),
                   head(QStringLiteral("Autopilot master"), 100) +
                       QStringLiteral("\nlocal ap = VarNode(\"scevent:AP_MASTER\")\n\n"
                                      "function input_event_down()\n  ap:setValue(1)\n  return 1\nend"));
    store.setValue(ControlScripts::key(KindOutput, 0, 0),
                   head(QStringLiteral("Landing light"), 100) +
                       QStringLiteral("\nlocal lamp = VarNode(\"scvar:LIGHT LANDING;Bool;INT32\", 1)\n\n"
                                      "function output_exec()\n  return ( lamp:getValue() == 1 )\nend"));
    return store;
}

bool write(JsonStore &store, const QString &path)
{
    // save() writes to fileName, so the path is set first; false lets main return 1.
    store.fileName = path;
    if (store.save())
        return true;
    std::fprintf(stderr, "ondrelpresets: cannot write %s\n", qUtf8Printable(path));
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The demo form is tried first and needs exactly two arguments; any other count but one folder
    // gets the usage text and exit code 2.
    if (argc == 3 && QByteArray(argv[1]) == "--demo") {
        JsonStore store = demo();
        return write(store, QString::fromLocal8Bit(argv[2])) ? 0 : 1;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: ondrelpresets <output folder> | --demo <device file>\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    // Creates the folder and any missing parents; a folder that cannot be made shows up later as a
    // write error.
    out.mkpath(QStringLiteral("."));

    JsonStore v1;
    v1.setValue(QStringLiteral("device_event"), eventScript());
    v1.setValue(ControlScripts::key(KindCompass, 0), compassScript());

    JsonStore v2;
    v2.setValue(QStringLiteral("device_event"), eventScript());
    // Keys are zero-based, names one-based: 4 encoders, 6 banks of 8 inputs (48 scripts) and 8
    // outputs in bank 0, so key (KindInput, 2, 5) gets "Input 3.6".
    for (int n = 0; n < 4; ++n)
        v2.setValue(ControlScripts::key(KindEncoder, quint8(n)), encoderScript(n + 1));
    for (int b = 0; b < 6; ++b)
        for (int p = 0; p < 8; ++p)
            v2.setValue(ControlScripts::key(KindInput, quint8(b), quint8(p)), inputScript(b + 1, p + 1));
    for (int p = 0; p < 8; ++p)
        v2.setValue(ControlScripts::key(KindOutput, 0, quint8(p)), outputScript(p + 1));

    // The && stops at the first failure, so the second file is not written when the first fails.
    const bool ok = write(v1, out.filePath(QStringLiteral("Ondrel v1.00_01-05-90001.json"))) &&
                    write(v2, out.filePath(QStringLiteral("Ondrel v2.00_01-05-90002.json")));
    return ok ? 0 : 1;
}
