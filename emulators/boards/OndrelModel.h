#pragma once

#include "emulators/boards/BoardModel.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>

// The user-configurable Ondrel board (model 5, v1 and v2): its resource list, the
// readable analog, input, encoder and hall frames, and the written encoder-type,
// output, stepper, servo, compass and PWM frames.
class OndrelModel : public BoardModel
{
public:
    struct Stepper { int mode = 0; bool continuous = false; bool activeOnStop = false;
                     bool emergencyStop = false; quint16 delayMs = 0; qint16 count = 0; };
    struct Servo { int mode = 0; qint16 position = 0; quint16 step = 0; };
    struct Compass { bool backlight = false; quint16 angle = 0; };

    OndrelModel();

    // Every kind once: 3 analog, 2 input banks, 4 encoders, 1 output bank, 1 stepper,
    // 1 servo, 1 compass, 1 hall sensor, 2 PWM channels, tag, local and remote blocks.
    static QByteArray defaultResources();
    // "4:3,5:2,6:4" (kind:count pairs, decimal or 0x); "" gives an empty list.
    static bool parseResources(const QString &text, QByteArray *descriptor, QString *error);
    static QByteArray resourcesFromPairs(const QList<QPair<int, int>> &pairs);

    QString name() const override;
    bool commandDirection(quint8 command, bool *isWrite) const override;
    bool read(quint8 command, int length, QByteArray *payload) override;
    bool write(quint8 command, const QByteArray &payload) override;
    bool control(const QStringList &args, QStringList *out, QString *error) override;
    QStringList controlHelp() const override;

    // Inputs of the board (thread-safe).
    void setResources(const QByteArray &descriptor);
    QByteArray resources() const;
    void setAnalog(int channel, quint16 value);
    void setInput(int bank, int port, bool level);
    void setInputBank(int bank, quint8 levels);
    // Steps pile up until the next encoder read; more than a signed byte holds
    // goes out over the following reads.
    void addEncoderSteps(int encoder, int steps);
    int pendingEncoderSteps(int encoder) const;
    void setHall(int sensor, quint8 status, quint16 value);

    // What the service wrote (thread-safe).
    QByteArray frame(quint8 command) const;      // last accepted frame of a write command
    int frameWrites(quint8 command) const;
    bool output(int bank, int port) const;
    quint8 encoderType(int encoder) const;
    Stepper stepper(int index) const;
    Servo servo(int index) const;
    Compass compass(int index = 0) const;
    quint16 pwm(int channel) const;

private:
    static int frameSize(quint8 command, bool *isWrite);
    static quint16 u16(const QByteArray &b, int at);

    QByteArray m_resources;
    QByteArray m_analog;
    QByteArray m_inputs;
    QByteArray m_hall;
    QList<int> m_encoderSteps;
    QHash<quint8, QByteArray> m_frames;
    QHash<quint8, int> m_frameWrites;
};
