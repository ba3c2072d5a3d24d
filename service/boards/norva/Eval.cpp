#include "service/boards/norva/Eval.h"

namespace DevNorva_v2_00 {

namespace {

template <typename C> DevChannel *make(quint16 index, quint8 bank, quint8 port)
{
    return new C(index, bank, port);
}

// An encoder's type is 0 (blue) until its script's encoder_init gives one.
DevChannel *makeEncoder(quint16 index, quint8 bank, quint8 port)
{
    auto *c = new EncoderChannel(index, bank, port);
    c->type = 0;
    return c;
}

bool encodeOutputs(DevChannelEval &eval, qint32 kind, quint8 *frame)
{
    return DevChannelEval::evalOutputs(eval, kind, frame, Eval::OutputFirstBank);
}

const auto &script = ControlScripts::of;

// Kinds in the order of the lists and of the cycle: the analog read (command
// 34, step 6), the input read (30, step 7), the encoder types (32, step 8) and
// the encoder read (33, step 9), the output write (35, step 10).
const DevChannelEval::Kind Kinds[] = {
    {&script(KindAnalog), Eval::AnalogCount, Eval::AnalogCount, make<AnalogChannel>, DevChannelEval::viewAnalog,
     34, Eval::AnalogFrameSize, 6, DevChannelEval::decodeAnalog, nullptr, false, 0, 0, 0},
    {&script(KindInput), Eval::InputBankCount, Eval::InputBankCount, make<InputChannel>, DevChannelEval::viewInput,
     30, Eval::InputFrameSize, 7, DevChannelEval::decodeInputs, nullptr, false, 0, 0, 0},
    {&script(KindEncoder), Eval::EncoderCount, Eval::EncoderCount, makeEncoder, DevChannelEval::viewEncoder,
     33, Eval::EncoderFrameSize, 9, DevChannelEval::decodeEncoders, nullptr, false, 32, Eval::EncoderTypesSize, 8},
    {&script(KindOutput), Eval::OutputBankCount, Eval::OutputBankCount, make<OutputChannel>, DevChannelEval::viewOutput,
     35, Eval::OutputFrameSize, 10, nullptr, encodeOutputs, true, 0, 0, 0},
};

// Load failures and save results go out whether or not a window is bound, and
// a control the device file has no key for fails as an empty script.
const DevChannelEval::Model Layout = {Kinds, int(std::size(Kinds)), ControlScripts::EventCaption, true, true};

} // namespace

Eval::Eval(QObject *parent) : DevChannelEval(Layout, parent)
{
    setCount(KindAnalog, AnalogCount);
    setCount(KindInput, InputBankCount);
    setCount(KindEncoder, EncoderCount);
    setCount(KindOutput, OutputBankCount);
}

void Eval::registerGlobals(LuaEngine &engine)
{
    registerChannelGetters(engine);
}

} // namespace DevNorva_v2_00
