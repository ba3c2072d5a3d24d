#pragma once

#include <QString>

// The control-script interface of one kind of channel: its device-file key, the
// names the loader looks up, the engine's caption (also the export title) and
// the template the script editor offers for a new script. Header-only, so that
// the programs that write a model's preset files use the same table.
struct DevScriptKind
{
    static constexpr int MaxCycleFunctions = 5;

    qint32 kind;
    const char *keyPattern;   // "%02d" numbers counted from 1: the index, or bank and port
    bool banked;              // eight channels per bank, the key names bank and port
    const char *caption;
    const char *initName;
    const char *execNames[MaxCycleFunctions];   // the cycle functions, in lookup order
    int delay;                // the template's delay
    const char *body;         // the template after its parameters table

    // "ondrel_input_01_08" for bank 0, port 7; "ondrel_analog_100" for 99.
    QString key(quint8 bankOrIndex, quint8 port = 0) const
    {
        return banked ? QString::asprintf(keyPattern, int(bankOrIndex) + 1, int(port) + 1)
                      : QString::asprintf(keyPattern, int(bankOrIndex) + 1);
    }

    QString scriptTemplate() const
    {
        return QStringLiteral("parameters = {\n"
                              "  aircraft = \"change_me\",\n"
                              "  tag = \"change_me\",\n"
                              "  enabled = true,\n"
                              "  delay = %1\n"
                              "}\n")
                   .arg(delay) +
               QString::fromLatin1(body);
    }
};
