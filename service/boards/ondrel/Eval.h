#pragma once

#include "service/boards/ondrel/Channels.h"
#include "service/devices/DevChannelEval.h"

#include <QString>

namespace DevOndrel_v1_00 {

// The evaluator of the Ondrel board: its kind table on the channel-evaluator
// base (the I/O model built from the board's resource list), the passes of its
// own kinds (motors, compass, hall rotary sensors, PCA9685) and the script
// globals getAnalog and getInput. Lives and runs on the board's connection
// thread; windows reach it through the board handle.
class Eval : public DevChannelEval
{
    Q_OBJECT

public:
    // Sizes of the frames the cycle exchanges.
    static constexpr int DescriptorSize = 56;
    static constexpr int AnalogFrameSize = 56;
    static constexpr int InputFrameSize = 58;
    static constexpr int EncoderTypesSize = 58;
    static constexpr int EncoderFrameSize = 58;
    static constexpr int OutputFrameSize = 57;
    static constexpr int StepperFrameSize = 50;
    static constexpr int ServoFrameSize = 50;
    static constexpr int CompassFrameSize = 3;
    static constexpr int HallFrameSize = 48;
    static constexpr int Pca9685FrameSize = 32;

    // What the frames hold: the model is clamped to these.
    static constexpr int MaxAnalog = 28;
    static constexpr int MaxInputBanks = 58;
    static constexpr int MaxEncoders = 57;
    static constexpr int MaxOutputBanks = 56;
    static constexpr int MaxSteppers = 10;
    static constexpr int MaxServos = 10;
    static constexpr int MaxCompasses = 1;
    static constexpr int MaxHallRotary = 16;
    static constexpr int MaxPca9685 = 16;

    explicit Eval(QObject *parent = nullptr);

    // Model: the resource list. Resource kinds 1 to 3 are the settings blocks
    // the board carries, 4 to 12 the control kinds 1 to 9.
    bool buildIoModel(const quint8 *descriptor);
    int userTagCount() const { return m_blocks[0]; }
    int ethLocalCount() const { return m_blocks[1]; }
    int ethRemoteCount() const { return m_blocks[2]; }

    // Cycle, in the driver's order; every frame is its full size.
    void processAnalog(const quint8 *frame) { decode(KindAnalog, frame); }
    void processInputs(const quint8 *frame) { decode(KindInput, frame); }
    void fillEncoderTypes(quint8 *frame) { DevChannelEval::fillEncoderTypes(*this, KindEncoder, frame); }
    void processEncoders(const quint8 *frame) { decode(KindEncoder, frame); }
    bool processOutputs(quint8 *frame) { return encode(KindOutput, frame); }
    bool processSteppers(quint8 *frame) { return encode(KindStepper, frame); }
    bool processServos(quint8 *frame) { return encode(KindServo, frame); }
    bool processCompass(quint8 *frame) { return encode(KindCompass, frame); }
    void processHallRotary(const quint8 *frame) { decode(KindHallRotary, frame); }
    bool processPca9685(quint8 *frame) { return encode(KindPca9685, frame); }

    // The channel lists.
    DevChannelList<AnalogChannel> analogs() const { return channelsAs<AnalogChannel>(KindAnalog); }
    DevChannelList<InputChannel> inputs() const { return channelsAs<InputChannel>(KindInput); }
    DevChannelList<EncoderChannel> encoders() const { return channelsAs<EncoderChannel>(KindEncoder); }
    DevChannelList<OutputChannel> outputs() const { return channelsAs<OutputChannel>(KindOutput); }
    DevChannelList<StepperChannel> steppers() const { return channelsAs<StepperChannel>(KindStepper); }
    DevChannelList<ServoChannel> servos() const { return channelsAs<ServoChannel>(KindServo); }
    DevChannelList<CompassChannel> compasses() const { return channelsAs<CompassChannel>(KindCompass); }
    DevChannelList<HallRotaryChannel> hallRotaries() const { return channelsAs<HallRotaryChannel>(KindHallRotary); }
    DevChannelList<Pca9685Channel> pca9685s() const { return channelsAs<Pca9685Channel>(KindPca9685); }

    // Scripts of one channel; bank and port for inputs and outputs, else the index.
    void loadAnalogScript(const QString &script, quint8 index) { loadScript(KindAnalog, index, 0, script); }
    void loadInputScript(const QString &script, quint8 bank, quint8 port) { loadScript(KindInput, bank, port, script); }
    void loadEncoderScript(const QString &script, quint8 index) { loadScript(KindEncoder, index, 0, script); }
    void loadOutputScript(const QString &script, quint8 bank, quint8 port) { loadScript(KindOutput, bank, port, script); }
    void loadStepperMotorScript(const QString &script, quint8 index) { loadScript(KindStepper, index, 0, script); }
    void loadServoMotorScript(const QString &script, quint8 index) { loadScript(KindServo, index, 0, script); }
    void loadCompassScript(const QString &script, quint8 index) { loadScript(KindCompass, index, 0, script); }
    void loadHallRotaryScript(const QString &script, quint8 index) { loadScript(KindHallRotary, index, 0, script); }
    void loadPca9685Script(const QString &script, quint8 index) { loadScript(KindPca9685, index, 0, script); }

    QString getAnalogScript(quint8 index) const { return getScript(KindAnalog, index, 0); }
    QString getInputScript(quint8 bank, quint8 port) const { return getScript(KindInput, bank, port); }
    QString getEncoderScript(quint8 index) const { return getScript(KindEncoder, index, 0); }
    QString getOutputScript(quint8 bank, quint8 port) const { return getScript(KindOutput, bank, port); }
    QString getStepperMotorScript(quint8 index) const { return getScript(KindStepper, index, 0); }
    QString getServoMotorScript(quint8 index) const { return getScript(KindServo, index, 0); }
    QString getCompassScript(quint8 index) const { return getScript(KindCompass, index, 0); }
    QString getHallRotaryScript(quint8 index) const { return getScript(KindHallRotary, index, 0); }
    QString getPca9685Script(quint8 index) const { return getScript(KindPca9685, index, 0); }

protected:
    void registerGlobals(LuaEngine &engine) override;

private:
    int m_blocks[3] = {};   // user tag, local Ethernet, remote endpoint
};

} // namespace DevOndrel_v1_00
