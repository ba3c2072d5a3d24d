#pragma once

#include "emulators/boards/BoardModel.h"

#include <QByteArray>
#include <QHash>
#include <QList>

// The framework's test boards. Probe (model 101): 4 analog readings (command
// 40), 2 input banks (41), encoder types written (42), steps of 4 encoders
// (43), one output bank written with its send flag (44). ProbePanel (model
// 102): a 2-byte input report (30) and a 5-byte output frame written (31).
class ProbeModel : public BoardModel
{
public:
    static constexpr int Encoders = 4;

    QString name() const override { return QStringLiteral("Probe"); }
    bool commandDirection(quint8 command, bool *isWrite) const override;
    bool read(quint8 command, int length, QByteArray *payload) override;
    bool write(quint8 command, const QByteArray &payload) override;
    bool control(const QStringList &args, QStringList *out, QString *error) override;
    QStringList controlHelp() const override;

    void setAnalog(int channel, quint16 value);
    void setInput(int bank, int port, bool level);
    // Steps pile up until the next encoder read; more than a signed byte holds
    // goes out over the following reads.
    void addEncoderSteps(int encoder, int steps);
    int pendingEncoderSteps(int encoder) const;
    QByteArray outputFrame() const;
    bool output(int port) const;
    quint8 encoderType(int encoder) const;
    int frameWrites(quint8 command) const;

private:
    QByteArray m_analog = QByteArray(8, '\0');
    QByteArray m_inputs = QByteArray(2, '\0');
    QList<int> m_steps = QList<int>(Encoders, 0);
    QHash<quint8, QByteArray> m_frames;
    QHash<quint8, int> m_writes;
};

class ProbePanelModel : public BoardModel
{
public:
    QString name() const override { return QStringLiteral("ProbePanel"); }
    bool commandDirection(quint8 command, bool *isWrite) const override;
    bool read(quint8 command, int length, QByteArray *payload) override;
    bool write(quint8 command, const QByteArray &payload) override;
    bool control(const QStringList &args, QStringList *out, QString *error) override;
    QStringList controlHelp() const override;

    // Keys in byte 0, the knob's steps in byte 1 (each read reports them once).
    void setKeys(quint8 keys);
    void turnKnob(qint8 steps);
    QByteArray frame() const;
    int frameWrites() const;

private:
    quint8 m_keys = 0;
    qint8 m_knob = 0;
    QByteArray m_frame;
    int m_writes = 0;
};
