#pragma once

#include "service/boards/norva/ControlScripts.h"
#include "service/devices/DevChannelEval.h"

#include <QByteArray>
#include <QString>

namespace DevNorva_v2_00 {

using AnalogChannel = DevAnalogChannel;
using InputChannel = DevInputChannel;
using EncoderChannel = DevEncoderChannel;
using OutputChannel = DevOutputChannel;

// The evaluator of the Norva board: its fixed set of controls (16 analog
// inputs, 14 input banks, 52 encoders, 8 output banks), each with its own Lua
// script, as the kind table of the channel-evaluator base, and the script
// globals getAnalog and getInput. Lives and runs on the board's connection
// thread; windows reach it through the board's jobs.
class Eval : public DevChannelEval
{
    Q_OBJECT

public:
    static constexpr int AnalogCount = 16;
    static constexpr int InputBankCount = 14;
    static constexpr int EncoderCount = 52;
    static constexpr int OutputBankCount = 8;

    // Sizes of the frames the cycle exchanges.
    static constexpr int AnalogFrameSize = 32;
    static constexpr int InputFrameSize = 14;
    static constexpr int EncoderTypesSize = 53;
    static constexpr int EncoderFrameSize = 52;
    static constexpr int OutputFrameSize = 11;
    // The output frame: send flag, intensity flag, intensity, then the banks.
    static constexpr int OutputSendFlag = 0;
    static constexpr int OutputIntensityFlag = 1;
    static constexpr int OutputIntensity = 2;
    static constexpr int OutputFirstBank = 3;

    explicit Eval(QObject *parent = nullptr);

    // The passes, each given its whole frame as the board sent it.
    void decodeAnalog(const quint8 *frame) { decode(KindAnalog, frame); }
    void decodeInputs(const quint8 *frame) { decode(KindInput, frame); }
    void decodeEncoders(const quint8 *frame) { decode(KindEncoder, frame); }
    void fillEncoderTypes(quint8 *frame) { DevChannelEval::fillEncoderTypes(*this, KindEncoder, frame); }
    bool evalOutputs(quint8 *frame) { return encode(KindOutput, frame); }
    // The output frame the cycle keeps and writes; the window's output
    // controls write into it too (through the board's jobs).
    QByteArray &outputFrame() { return frame(KindOutput); }

    DevChannelList<AnalogChannel> analogs() const { return channelsAs<AnalogChannel>(KindAnalog); }
    DevChannelList<InputChannel> inputs() const { return channelsAs<InputChannel>(KindInput); }
    DevChannelList<EncoderChannel> encoders() const { return channelsAs<EncoderChannel>(KindEncoder); }
    DevChannelList<OutputChannel> outputs() const { return channelsAs<OutputChannel>(KindOutput); }

    // Scripts of one control; bank and port for inputs and outputs, else the index.
    void loadAnalogScript(const QString &script, quint8 index) { loadScript(KindAnalog, index, 0, script); }
    void loadInputScript(const QString &script, quint8 bank, quint8 port) { loadScript(KindInput, bank, port, script); }
    void loadEncoderScript(const QString &script, quint8 index) { loadScript(KindEncoder, index, 0, script); }
    void loadOutputScript(const QString &script, quint8 bank, quint8 port) { loadScript(KindOutput, bank, port, script); }
    QString getAnalogScript(quint8 index) const { return getScript(KindAnalog, index, 0); }
    QString getInputScript(quint8 bank, quint8 port) const { return getScript(KindInput, bank, port); }
    QString getEncoderScript(quint8 index) const { return getScript(KindEncoder, index, 0); }
    QString getOutputScript(quint8 bank, quint8 port) const { return getScript(KindOutput, bank, port); }

protected:
    void registerGlobals(LuaEngine &engine) override;
};

} // namespace DevNorva_v2_00
