#include "tests/boards/probe/Eval.h"

#include <iterator>

namespace DevProbe_v1_00 {

namespace {

const char *const Templates[] = {
    "\nfunction analog_exec(value)\n  return value\nend",
    "\nfunction input_event_down()\n  return 1\nend\n\nfunction input_event_up()\n  return 0\nend",
    "\nfunction encoder_init()\n  return 0\nend\n\nfunction encoder_exec(value)\n  return value\nend",
    "\nfunction output_exec()\n  return false\nend",
};

const DevScriptKind Scripts[] = {
    {KindAnalog, "probe_analog_%02d", false, "Probe V1.00 - Analog", "analog_init", {"analog_exec"}, 100,
     Templates[0]},
    {KindInput, "probe_input_%02d_%02d", true, "Probe V1.00 - Input", "input_init",
     {"input_event_down", "input_event_press", "input_event_up", "input_event_on", "input_event_off"}, 100,
     Templates[1]},
    {KindEncoder, "probe_encoder_%02d", false, "Probe V1.00 - Encoder", "encoder_init", {"encoder_exec"}, 0,
     Templates[2]},
    {KindOutput, "probe_output_%02d_%02d", true, "Probe V1.00 - Output", "output_init", {"output_exec"}, 250,
     Templates[3]},
};

// Commands 40 to 44: analog readings (u16 each), input banks, encoder types
// (byte 0, then one per encoder), encoder steps, outputs (send flag, then banks).
using E = DevChannelEval;
const DevChannelEval::Kind Kinds[] = {
    {&Scripts[0], Eval::Analogs, Eval::Analogs, E::make<DevAnalogChannel>, E::viewAnalog,
     40, 2 * Eval::Analogs, 3, E::decodeAnalog, nullptr, false, 0, 0, 0},
    {&Scripts[1], Eval::InputBanks, Eval::InputBanks, E::make<DevInputChannel>, E::viewInput,
     41, Eval::InputBanks, 4, E::decodeInputs, nullptr, false, 0, 0, 0},
    {&Scripts[2], Eval::Encoders, Eval::Encoders, E::make<DevEncoderChannel>, E::viewEncoder,
     43, Eval::Encoders, 6, E::decodeEncoders, nullptr, false, 42, 1 + Eval::Encoders, 5},
    {&Scripts[3], Eval::OutputBanks, Eval::OutputBanks, E::make<DevOutputChannel>, E::viewOutput,
     44, 1 + Eval::OutputBanks, 7, nullptr, E::encodeOutputs<1>, true, 0, 0, 0},
};

const DevChannelEval::Model Layout = {Kinds, int(std::size(Kinds)), "Probe V1.00 - Device Events"};

} // namespace

Eval::Eval(QObject *parent) : DevChannelEval(Layout, parent)
{
    setCount(KindAnalog, Analogs);
    setCount(KindInput, InputBanks);
    setCount(KindEncoder, Encoders);
    setCount(KindOutput, OutputBanks);
}

} // namespace DevProbe_v1_00
