/*
 * Keeps the Norva's four control-script kinds in one table and answers lookups by kind. key and
 * scriptTemplate both go through of, which picks the table row for the kind.
 */
#include "service/boards/norva/ControlScripts.h"

namespace DevNorva_v2_00 {

namespace {

const DevScriptKind Table[] = {
    {KindAnalog, "norva_analog_%02d", false, "NORVA V2.00 - Analog", "analog_init", {"analog_exec"}, 100,
     DevScriptBodies::Analog},
    {KindInput, "norva_input_%02d_%02d", true, "NORVA V2.00 - Input", "input_init",
     {"input_event_down", "input_event_press", "input_event_up", "input_event_on", "input_event_off"}, 0,
     DevScriptBodies::Input},
    {KindEncoder, "norva_encoder_%02d", false, "NORVA V2.00 - Encoder", "encoder_init", {"encoder_exec"}, 0,
     DevScriptBodies::Encoder},
    {KindOutput, "norva_output_%02d_%02d", true, "NORVA V2.00 - Output", "output_init", {"output_exec"}, 200,
     DevScriptBodies::Output},
};

} // namespace

const char *const ControlScripts::EventCaption = "NORVA V2.00 - Device Events";

const DevScriptKind &ControlScripts::of(ControlKind kind)
{
    // The rows follow the kinds' order, and the row index is the kind less one. A kind below
    // Analog, such as None, gets the Analog row, and one above Output gets the Output row.
    return Table[qBound(int(KindAnalog), int(kind), int(KindOutput)) - 1];
}

QString ControlScripts::key(ControlKind kind, quint8 bankOrIndex, quint8 port)
{
    return of(kind).key(bankOrIndex, port);
}

QString ControlScripts::scriptTemplate(ControlKind kind)
{
    return of(kind).scriptTemplate();
}

} // namespace DevNorva_v2_00
