#pragma once

#include "emulators/boards/IoBoardModel.h"

// The Norva I/O board (model 2, v2.0): 16 analog inputs, 14 input banks and 52
// encoders to read; the encoder-type frame and the output frame (with its
// intensity) written. Routed requests go to the slaves on its RS-485 bus
// (boardemu --slave); an address without one is refused after the bus time-out.
class NorvaModel : public IoBoardModel
{
public:
    NorvaModel();

    QString name() const override;
    QStringList controlHelp() const override;

    // The output intensity and its flag as last written; -1 before any write.
    int intensity() const;
    int intensityFlag() const;

protected:
    bool controlOwn(const QStringList &args, QList<int> numbers, QStringList *out, QString *error) override;
};
