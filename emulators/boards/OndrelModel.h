#pragma once

#include "emulators/boards/IoBoardModel.h"

#include <QByteArray>
#include <QList>
#include <QPair>

// The user-configurable Ondrel board (model 5, v1 and v2): its resource list, the
// readable analog, input, encoder and hall frames, and the written encoder-type,
// output, stepper, servo, compass and PWM frames.
class OndrelModel : public IoBoardModel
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
    QStringList controlHelp() const override;

    // Inputs of the board (thread-safe), besides the shared ones.
    void setResources(const QByteArray &descriptor);
    QByteArray resources() const;
    void setHall(int sensor, quint8 status, quint16 value);

    // What the service wrote (thread-safe), besides the shared frames.
    Stepper stepper(int index) const;
    Servo servo(int index) const;
    Compass compass(int index = 0) const;
    quint16 pwm(int channel) const;

protected:
    bool readOwn(quint8 command, QByteArray *payload) override;
    bool controlOwn(const QStringList &args, QList<int> numbers, QStringList *out, QString *error) override;

private:
    QByteArray m_resources;
    QByteArray m_hall;
};
