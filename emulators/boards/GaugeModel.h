#pragma once

#include "emulators/boards/BoardModel.h"

#include <QByteArray>

// A stepper-gauge board: the Quelt (model 3, outer and inner shaft, 8-byte
// frame) or the Brimmet (model 4, one shaft, 4-byte frame). It serves its
// RS-485 block and reports its frame, whose bytes the service must send back
// as they were except for the positions and lamps; it records every frame
// written. The RS-485 block written takes effect at once (as after the board
// was switched off and on).
class GaugeModel : public BoardModel
{
public:
    // `busAddress` 0: the board is a master on USB; 1..254: a slave.
    GaugeModel(quint16 model, quint8 busAddress);

    QString name() const override;
    bool commandDirection(quint8 command, bool *isWrite) const override;
    bool read(quint8 command, int length, QByteArray *payload) override;
    bool write(quint8 command, const QByteArray &payload) override;
    bool control(const QStringList &args, QStringList *out, QString *error) override;
    QStringList controlHelp() const override;

    bool twoShafts() const { return m_model == 3; }
    int frameSize() const;
    // The frame the board reports (thread-safe).
    void setFrame(const QByteArray &frame);
    QByteArray frame() const;
    int frameWrites() const;
    QByteArray rs485() const;
    // "outer=.. inner=.. lamp1=.. lamp2=.. writes=.. frame=HEX" (Brimmet: "position=..").
    QString describeFrame() const;

private:
    quint16 m_model;
    QByteArray m_rs485;
    QByteArray m_frame;
    int m_frameWrites = 0;
};
