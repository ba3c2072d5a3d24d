#pragma once

#include "service/devices/DevChannel.h"
#include "service/devices/DevScriptKind.h"

#include <QString>

namespace DevNorva_v2_00 {

// The kind of a Norva control, carried by every channel record and by the
// script editor.
enum ControlKind : qint32 {
    KindNone = DevKindNone,
    KindAnalog = DevKindAnalog,
    KindInput = DevKindInput,
    KindEncoder = DevKindEncoder,
    KindOutput = DevKindOutput,
};

// The control-script table of the Norva: per kind the device-file key
// ("norva_input_01_08"), the names the loader looks up, the export title and
// the template the script editor offers for a new script.
class ControlScripts
{
public:
    static const DevScriptKind &of(ControlKind kind);
    static QString key(ControlKind kind, quint8 bankOrIndex, quint8 port = 0);
    static QString scriptTemplate(ControlKind kind);
    static const char *const EventCaption;   // "NORVA V2.00 - Device Events"
};

} // namespace DevNorva_v2_00
