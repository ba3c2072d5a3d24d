/*
 * Holds the Ondrel's script table, one DevScriptKind per control kind, and the helpers that look
 * an entry up by kind. The four shared kinds take their templates from DevScriptBodies and the
 * five board kinds from the local Bodies strings, which Table indexes in the same order as the
 * kinds. key() and scriptTemplate() both go through of(), so any kind value resolves to some
 * entry. eventTemplate() builds the device-events script skeleton from four fixed handler names.
 */
#include "service/boards/ondrel/ControlScripts.h"

#include <QStringList>

namespace DevOndrel_v1_00 {

namespace {


// The templates of the Ondrel's own kinds after their parameters tables; the
// four kinds every scripted board has share theirs (DevScriptBodies).
const char *const Bodies[] = {
    // stepper
    "\n"
    "local var = VarNode(\"insert.variable.here\")\n"
    "\n"
    "local mode           = 0 -- 0=Half, 1=Full, 2=Complete\n"
    "local continuous     = 0 -- 0=Off, 1=On\n"
    "local active_on_stop = 0 -- 0=Off, 1=On\n"
    "local emergency_stop = 0 -- 0=Off, 1=On\n"
    "local delay_ms       = 1 -- In Milliseconds\n"
    "local count          = 0 -- -1, 0, 1 when continuous is On\n"
    "                         -- -32767 .. 32768 step to incrementation when continuos is Off\n"
    "-- Initializations\n"
    "function stepper_motor_init()\n"
    "\n"
    "end\n"
    "\n"
    "-- Process Stepper Motor\n"
    "function stepper_motor_exec()\n"
    "\n"
    "  continuous = 1\n"
    "  count = 0\n"
    "\n"
    "  return mode, continuous, active_on_stop, emergency_stop, delay_ms, count\n"
    "end",
    // servo
    "\n"
    "local axis = MathAxis()\n"
    "local var = VarNode(\"insert.variable.here\")\n"
    "\n"
    "-- Initializations\n"
    "function servo_motor_init()\n"
    "  axis:setInverter(0)\n"
    "  axis:append( -1.0, -32767)\n"
    "  axis:append(  0.0,      0)\n"
    "  axis:append(  1.0,  32768)\n"
    "end\n"
    "\n"
    "-- Process Servo Motor\n"
    "function servo_motor_exec()\n"
    "\n"
    "  -- Setup\n"
    "\n"
    "  local mode     = 0 -- 0=Normal, 1=Smooth\n"
    "  local position = 0 -- [-32767 .. 0 .. 32768] when [-90.0 .. 0.0 .. 90.0] degrees\n"
    "  local step     = 10\n"
    "\n"
    "  -- Todo\n"
    "\n"
    "  position = axis:calc(0)\n"
    "\n"
    "  return mode, position, step\n"
    "end",
    // compass
    "\n"
    "local var = VarNode(\"insert.variable.here\")\n"
    "\n"
    "-- Initializations\n"
    "function compass_init()\n"
    "\n"
    "end\n"
    "\n"
    "-- Process Compass\n"
    "function compass_exec()\n"
    "\n"
    "  local backlight = 1 -- 0=Off, 1=On\n"
    "  local angle     = 0 -- [0 .. 3600] when [0.0 .. 360.0] degrees\n"
    "\n"
    "  return backlight, angle\n"
    "end",
    // hall rotary
    "\n"
    "local axis = MathAxis()\n"
    "local var = VarNode(\"insert.variable.here\")\n"
    "\n"
    "-- Initializations\n"
    "function hall_rotary_init()\n"
    "  axis:setInverter(0)\n"
    "  axis:append(    0, -1.0)\n"
    "  axis:append( 8192,  0.0)\n"
    "  axis:append(16384,  1.0)\n"
    "end\n"
    "\n"
    "-- Process analog input\n"
    "function hall_rotary_exec(status, value)\n"
    "  local send = axis:calc(value)\n"
    "  var:setValue(send)\n"
    "  return send\n"
    "end",
    // PCA9685
    "\n"
    "local axis = MathAxis()\n"
    "local var  = VarNode(\"insert.variable.here\")\n"
    "\n"
    "-- Initializations\n"
    "function pca9685_init()\n"
    "  axis:setInverter(0)\n"
    "  axis:append(  0.0, 135)\n"
    "  axis:append(  1.0, 655)\n"
    "end\n"
    "\n"
    "-- Process\n"
    "function pca9685_exec()\n"
    "  local send = axis:calc(0.5)\n"
    "  return send\n"
    "end",
};

// One entry per kind in ControlKind order, since of() indexes by kind minus one. Each entry holds
// the key pattern, whether the key takes a bank and a port (the two %02d of input and output), the
// caption, the init function name, the exec function names and a number, followed by the template
// body. Input is the only kind with several exec names: down, press, up, on and off.
const DevScriptKind Table[] = {
    {KindAnalog, "ondrel_analog_%02d", false, "Ondrel V1.00 - Analog", "analog_init", {"analog_exec"}, 100, DevScriptBodies::Analog},
    {KindInput, "ondrel_input_%02d_%02d", true, "Ondrel V1.00 - Input", "input_init",
     {"input_event_down", "input_event_press", "input_event_up", "input_event_on", "input_event_off"}, 100, DevScriptBodies::Input},
    {KindEncoder, "ondrel_encoder_%02d", false, "Ondrel V1.00 - Encoder", "encoder_init", {"encoder_exec"}, 0, DevScriptBodies::Encoder},
    {KindOutput, "ondrel_output_%02d_%02d", true, "Ondrel V1.00 - Output", "output_init", {"output_exec"}, 250, DevScriptBodies::Output},
    {KindStepper, "ondrel_stepper_%02d", false, "Ondrel V1.00 - Stepper Motor", "stepper_motor_init",
     {"stepper_motor_exec"}, 100, Bodies[0]},
    {KindServo, "ondrel_servo_%02d", false, "Ondrel V1.00 - Servo Motor", "servo_motor_init", {"servo_motor_exec"}, 100, Bodies[1]},
    {KindCompass, "ondrel_compass_%02d", false, "Ondrel V1.00 - Compass", "compass_init", {"compass_exec"}, 100, Bodies[2]},
    {KindHallRotary, "ondrel_hall_rotary_%02d", false, "Ondrel V1.00 - Hall Rotary", "hall_rotary_init",
     {"hall_rotary_exec"}, 10, Bodies[3]},
    {KindPca9685, "ondrel_pca9685_%02d", false, "Ondrel V1.00 - PCA9685", "pca9685_init", {"pca9685_exec"}, 100, Bodies[4]},
};

} // namespace

// Same order as Table, so Kinds[i] and Table[i] describe the same kind.
const ControlKind ControlScripts::Kinds[9] = {KindAnalog, KindInput,   KindEncoder,    KindOutput, KindStepper,
                                              KindServo,  KindCompass, KindHallRotary, KindPca9685};

const DevScriptKind &ControlScripts::of(ControlKind kind)
{
    // Out-of-range kinds are clamped, not rejected. Kind 0 becomes 1 and so index 0 (analog),
    // while kind 12 becomes 9 and so index 8 (PCA9685), so a caller never gets an invalid
    // reference.
    const int i = qBound(1, int(kind), 9) - 1;
    return Table[i];
}

QString ControlScripts::key(ControlKind kind, quint8 bankOrIndex, quint8 port)
{
    // The port is ignored by patterns with a single %02d, which covers every kind but input and
    // output.
    return of(kind).key(bankOrIndex, port);
}

QString ControlScripts::eventCaption()
{
    return QStringLiteral("Ondrel V1.00 - Device Events");
}

QString ControlScripts::scriptTemplate(ControlKind kind)
{
    // Goes through the same clamped lookup as key(), so an unknown kind yields the analog
    // template.
    return of(kind).scriptTemplate();
}

QString ControlScripts::eventTemplate()
{
    // The separator drawn before each handler is 80 dashes.
    const QString dashes(80, QLatin1Char('-'));
    // The leading empty string makes the joined text start with a newline, as the Bodies templates
    // do.
    QStringList lines = {QString(), QStringLiteral("local var = VarNode(\"insert.variable.here\")")};
    // Each name adds six lines: blank, dashes, blank, "function name()", blank and "end", giving 2
    // + 4 × 6 = 26 lines in all.
    for (const char *name : {"on_device_attach", "on_device_running", "on_device_failure", "on_device_detach"})
        lines << QString() << dashes << QString() << QStringLiteral("function %1()").arg(QLatin1String(name))
              << QString() << QStringLiteral("end");
    // The join puts no newline after the last "end", so one is appended to end the text with a
    // newline.
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

} // namespace DevOndrel_v1_00
