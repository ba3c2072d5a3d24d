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

// The bodies of the script editors' templates of the four kinds every scripted
// board has, after the parameters table.
namespace DevScriptBodies {
inline constexpr const char *Analog =
  "\n"
  "local axis = MathAxis()\n"
  "local var = VarNode(\"insert.variable.here\")\n"
  "\n"
  "-- Initializations\n"
  "function analog_init()\n"
  "  axis:setInverter(0)\n"
  "  axis:append(   0, -1.0)\n"
  "  axis:append( 512,  0.0)\n"
  "  axis:append(1024,  1.0)\n"
  "end\n"
  "\n"
  "-- Process analog input\n"
  "function analog_exec(value)\n"
  "  local send = axis:calc(value)\n"
  "  var:setValue(send)\n"
  "  return send\n"
  "end";
inline constexpr const char *Input =
  "\n"
  "local var = VarNode(\"insert.variable.here\")\n"
  "\n"
  "-- Initializations\n"
  "function input_init()\n"
  "\n"
  "end\n"
  "\n"
  "-- Event emited when 0 to 1\n"
  "function input_event_down()\n"
  "  local value = 1\n"
  "  var:setValue(value)\n"
  "  return value\n"
  "end\n"
  "\n"
  "-- Event emited when 1 to 1\n"
  "--function input_event_press()\n"
  "--  local value = 1\n"
  "--  var:setValue(value)\n"
  "--  return value\n"
  "--end\n"
  "\n"
  "-- Event emited when 1 to 0\n"
  "function input_event_up()\n"
  "  local value = 0\n"
  "  var:setValue(value)\n"
  "  return value\n"
  "end\n"
  "\n"
  "-- Constantly sends when active == 1\n"
  "--function input_event_on()\n"
  "--  local value = 1\n"
  "--  var:setValue(value)\n"
  "--  return value\n"
  "--end\n"
  "\n"
  "-- Constantly sends when inactive == 0\n"
  "--function input_event_off()\n"
  "--  local value = 0\n"
  "--  var:setValue(value)\n"
  "--  return value\n"
  "--end";
inline constexpr const char *Encoder =
  "\n"
  "local encoder = MathEncoder()\n"
  "local var = VarNode(\"insert.variable.here\")\n"
  "\n"
  "-- Initializations\n"
  "function encoder_init()\n"
  "  encoder:setInverter(1)\n"
  "  encoder:setRevDelay(0)\n"
  "  encoder:setRevSpeed(0)\n"
  "  return 0 -- 0=blue, 1=alps, 2=cts288\n"
  "end\n"
  "\n"
  "-- Process encoder input\n"
  "function encoder_exec(value)\n"
  "  local send = encoder:calc(value)\n"
  "  var:setValue(send)\n"
  "  return send\n"
  "end";
inline constexpr const char *Output =
  "\n"
  "local var = VarNode(\"insert.variable.here\")\n"
  "\n"
  "-- Initializations\n"
  "function output_init()\n"
  "\n"
  "end\n"
  "\n"
  "-- Check conditions to set state\n"
  "function output_exec()\n"
  "  return ( var:getValue() == 1 )\n"
  "end";
} // namespace DevScriptBodies
