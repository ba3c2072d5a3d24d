#pragma once

#include "service/boards/avionics/BezelEval.h"
#include "service/boards/avionics/PelcorInputs.h"

namespace DevPelcor_v1_00 {

// The window's numbers of the two ADF displays (view kind PanelDisplay).
enum EventDisplay : int { DisplayActive = 0, DisplayStandby = 1 };

enum TestMode : int { TestAllOff = 0, TestAllOn = 1, TestWalking = 2, TestStop = 3 };

// The Pelcor bezel's evaluator: its 271 fixed variables, the 38-byte input
// report decoded into them (or into window events: PanelPush with the key's
// number, 51 + bit for the configuration bits, PanelKnob with the knob's),
// and the 19-byte output frame of its lamps (PanelLamp 0-35 in test modes)
// and ADF displays, or of a test pattern while a window asks for one.
class Eval : public BezelEval
{
    Q_OBJECT

public:
    explicit Eval(QObject *parent = nullptr);

    quint8 configuration() const { return quint8(lastReport().at(0)); }

protected:
    void decodeReport(const quint8 *report, const quint8 *last) override;
    void reportEvents(const quint8 *report, const quint8 *last, bool refresh) override;
    bool groupEnabled(int group) const override;
    void buildNormalFrame(quint8 *frame) override;
    void buildTestFrame(quint8 *frame) override;
    void emitOutputChanges(const quint8 *oldFrame, const quint8 *newFrame) override;

private:
    InputDecoder m_decoder;
    int m_adfPower = -1;
    int m_adfActive = -1;
    int m_adfStandby = -1;
};

} // namespace DevPelcor_v1_00
