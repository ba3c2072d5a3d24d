#pragma once

#include "service/devices/DevChannelEval.h"

namespace DevProbe_v1_00 {

// The Probe's control kinds: the four every scripted board has.
enum ControlKind : qint32 {
    KindAnalog = DevKindAnalog,
    KindInput = DevKindInput,
    KindEncoder = DevKindEncoder,
    KindOutput = DevKindOutput,
};

// The evaluator of the Probe, a scripted test board with a fixed set of
// controls: 4 analog inputs, 2 banks of inputs, 4 encoders, 1 bank of outputs.
// All of it is its kind table; the channel-evaluator base does the rest.
class Eval : public DevChannelEval
{
    Q_OBJECT

public:
    static constexpr int Analogs = 4;
    static constexpr int InputBanks = 2;
    static constexpr int Encoders = 4;
    static constexpr int OutputBanks = 1;

    explicit Eval(QObject *parent = nullptr);
};

} // namespace DevProbe_v1_00
