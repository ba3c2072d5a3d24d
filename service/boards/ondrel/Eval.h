#pragma once

#include "service/boards/ondrel/Channels.h"
#include "service/devices/DevEval.h"

#include <QList>
#include <QSet>
#include <QString>

struct lua_State;

namespace DevOndrel_v1_00 {

// The evaluator of the Ondrel board: its I/O model (one channel per control,
// built from the board's resource list), the control script of every channel,
// the passes that turn the board's frames into script calls and script results
// into frames, and the board's device file. Lives and runs on the board's
// connection thread; windows reach it through the driver's job queue.
class Eval : public DevEval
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
    ~Eval() override;

    // Model.
    bool buildIoModel(const quint8 *descriptor);

    // Cycle, in the driver's order; every frame is its full size.
    void processAnalog(const quint8 *frame);
    void processInputs(const quint8 *frame);
    void fillEncoderTypes(quint8 *frame);
    void processEncoders(const quint8 *frame);
    bool processOutputs(quint8 *frame);
    bool processSteppers(quint8 *frame);
    bool processServos(quint8 *frame);
    bool processCompass(quint8 *frame);
    void processHallRotary(const quint8 *frame);
    bool processPca9685(quint8 *frame);

    // View.
    void emitOutput(OutputChannel *channel, bool valid);
    void refreshAll();

    // Scripts.
    void loadScripts() override;
    bool exportScripts(const QString &folder, const QString &filePath, int *count) override;
    void saveScripts();

    void loadAnalogScript(const QString &script, quint8 index);
    void loadInputScript(const QString &script, quint8 bank, quint8 port);
    void loadEncoderScript(const QString &script, quint8 index);
    void loadOutputScript(const QString &script, quint8 bank, quint8 port);
    void loadStepperMotorScript(const QString &script, quint8 index);
    void loadServoMotorScript(const QString &script, quint8 index);
    void loadCompassScript(const QString &script, quint8 index);
    void loadHallRotaryScript(const QString &script, quint8 index);
    void loadPca9685Script(const QString &script, quint8 index);

    QString getAnalogScript(quint8 index) const;
    QString getInputScript(quint8 bank, quint8 port) const;
    QString getEncoderScript(quint8 index) const;
    QString getOutputScript(quint8 bank, quint8 port) const;
    QString getStepperMotorScript(quint8 index) const;
    QString getServoMotorScript(quint8 index) const;
    QString getCompassScript(quint8 index) const;
    QString getHallRotaryScript(quint8 index) const;
    QString getPca9685Script(quint8 index) const;

    // Any kind by number: bankOrIndex is the bank of inputs and outputs, else
    // the channel's index.
    void loadScript(ControlKind kind, quint8 bankOrIndex, quint8 port, const QString &script);
    QString getScript(ControlKind kind, quint8 bankOrIndex, quint8 port) const;
    Channel *channel(ControlKind kind, quint8 bankOrIndex, quint8 port) const;

    bool viewAttached = false;
    bool manualOutputs = false;
    bool analogRefresh = false;
    bool inputRefresh = false;
    bool encoderRefresh = false;
    bool outputRefresh = false;
    bool stepperRefresh = false;
    bool servoRefresh = false;
    bool compassRefresh = false;
    bool hallRotaryRefresh = false;
    bool pca9685Refresh = false;
    qint32 editKind = KindNone;
    quint8 editBank = 0;
    quint8 editPort = 0;
    bool encoderTypesChanged = false;

    quint16 userTagCount = 0;
    quint16 ethLocalCount = 0;
    quint16 ethRemoteCount = 0;
    quint16 analogCount = 0;
    quint16 inputBankCount = 0;
    quint16 encoderCount = 0;
    quint16 outputBankCount = 0;
    quint16 stepperCount = 0;
    quint16 servoCount = 0;
    quint16 compassCount = 0;
    quint16 hallRotaryCount = 0;
    quint16 pca9685Count = 0;

    QList<AnalogChannel *> analogs;
    QList<InputChannel *> inputs;
    QList<EncoderChannel *> encoders;
    QList<OutputChannel *> outputs;
    QList<StepperChannel *> steppers;
    QList<ServoChannel *> servos;
    QList<CompassChannel *> compasses;
    QList<HallRotaryChannel *> hallRotaries;
    QList<Pca9685Channel *> pca9685s;

signals:
    void signalAnalogValue(uchar index, ushort read, double write);
    void signalInputValue(ushort index, bool value);
    void signalEncoderValue(uchar index, int value);
    void signalOutputValue(ushort index, bool value);
    void signalStepperMotorValue(uchar index, double value);
    void signalServoMotorValue(uchar index, double value);
    void signalCompassValue(uchar index, double value);
    void signalHallRotaryValue(uchar index, uchar status, ushort read, double write);
    void signalPca9685Value(uchar index, double value);
    void signalAnalogTag(uchar index, const QString &tag);
    void signalInputTag(ushort index, const QString &tag);
    void signalEncoderTag(uchar index, const QString &tag);
    void signalOutputTag(ushort index, const QString &tag);
    void signalStepperMotorTag(uchar index, const QString &tag);
    void signalServoMotorTag(uchar index, const QString &tag);
    void signalCompassTag(uchar index, const QString &tag);
    void signalHallRotaryTag(uchar index, const QString &tag);
    void signalPca9685Tag(uchar index, const QString &tag);
    void signalDataReadWrite(double read, double write, bool valid);

private:
    void clearModel();
    bool isEdited(const Channel &c) const;
    void emitTag(const Channel &c, const QString &tag);
    void emitValue(const Channel &c);
    void emitDataReadWrite(const Channel &c, bool valid);
    QString keyOf(const Channel &c) const;

    // Run condition and delay rule.
    static bool runs(const Channel &c);
    static bool due(Channel &c);
    // Starts a call of ref; false (and the engine gone) when it failed.
    bool call(Channel &c, int ref, int nresults, std::initializer_list<qint64> args = {});
    void dropEngine(Channel &c);
    void loadChannel(Channel *c, const QString &script);

    static int luaGetAnalog(lua_State *L);
    static int luaGetInput(lua_State *L);

    // Keys whose text the user set in this session (kept apart from engines).
    QSet<QString> m_edited;
};

} // namespace DevOndrel_v1_00
