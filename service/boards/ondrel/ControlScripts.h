#pragma once

#include "service/boards/ondrel/Channels.h"
#include "service/devices/DevScriptKind.h"

#include <QString>

namespace DevOndrel_v1_00 {

// The control-script table of the Ondrel: per kind the device-file key, the
// names the loader looks up, the engine's caption (also the export title) and
// the template the script editor offers for a new script.
class ControlScripts
{
public:
    static const DevScriptKind &of(ControlKind kind);
    // Kinds in the order of the lists: analog, input, ..., PCA9685.
    static const ControlKind Kinds[9];

    // "ondrel_input_01_08" for bank 0, port 7; "ondrel_analog_100" for 99.
    static QString key(ControlKind kind, quint8 bankOrIndex, quint8 port = 0);

    static QString eventCaption();     // "Ondrel V1.00 - Device Events"
    static QString scriptTemplate(ControlKind kind);
    static QString eventTemplate();
};

} // namespace DevOndrel_v1_00
