#pragma once

#include "service/boards/avionics/BezelEval.h"
#include "service/boards/avionics/PelcorInputs.h"
#include "service/devices/DevClock.h"

#include <QString>

#include <atomic>

namespace DevPelcor_v1_00 {

// The window's numbers of the bezel's controls, lamps and displays.
enum EventInput : int {};
enum EventEncoder : int {};
enum EventOutput : int {};
enum EventDisplay : int { DisplayActive = 0, DisplayStandby = 1 };

enum TestMode : int { TestAllOff = 0, TestAllOn = 1, TestWalking = 2, TestStop = 3 };

// The Pelcor bezel's evaluator: its 271 fixed variables, the 38-byte input
// report decoded into them (or into window events), and the 19-byte output
// frame of its lamps and ADF displays, or of a test pattern while a window
// asks for one.
class Eval : public BezelEval
{
    Q_OBJECT

public:
    explicit Eval(QObject *parent = nullptr);

    // Builds the frame to send against the one last sent (FrameSize bytes);
    // true when it was copied there and is to be sent.
    bool buildOutputFrame(quint8 *lastSent);

    void setTestMode(int mode);
    int testMode() const { return m_testMode; }
    int walkingCounter() const { return m_walking; }
    quint8 configuration() const { return quint8(lastReport().at(0)); }

signals:
    void event_input(DevPelcor_v1_00::EventInput event, int value);
    void event_encoder(DevPelcor_v1_00::EventEncoder event, int value);
    void event_output(DevPelcor_v1_00::EventOutput event, bool value);
    // The display's text as it was when the frame was built.
    void event_display(DevPelcor_v1_00::EventDisplay event, const QString &value);

protected:
    void decodeReport(const quint8 *report, const quint8 *last) override;
    void reportEvents(const quint8 *report, const quint8 *last, bool refresh) override;
    void keyEvent(int event, int level) override;
    void knobEvent(int event, int steps) override;

private:
    void buildNormalFrame(quint8 *frame);
    void buildTestFrame(quint8 *frame);
    void emitOutputChanges(const quint8 *oldFrame, const quint8 *newFrame);

    InputDecoder m_decoder;
    int m_lampVars[36] = {};
    int m_adfPower = -1;
    int m_adfActive = -1;
    int m_adfStandby = -1;
    std::atomic<int> m_testMode{TestStop};
    int m_walking = 0;
    DevTimer m_blinkTimer;
    bool m_blinkPhase = false;
};

} // namespace DevPelcor_v1_00

Q_DECLARE_METATYPE(DevPelcor_v1_00::EventInput)
Q_DECLARE_METATYPE(DevPelcor_v1_00::EventEncoder)
Q_DECLARE_METATYPE(DevPelcor_v1_00::EventOutput)
Q_DECLARE_METATYPE(DevPelcor_v1_00::EventDisplay)
