#pragma once

#include "service/boards/avionics/BezelInputs.h"
#include "service/boards/avionics/PelcorTables.h"
#include "service/devices/DevClock.h"

#include <QByteArray>
#include <QList>

#include <vector>

namespace DevPelcor_v1_00 {

// Turns 38-byte input reports into variable writes, or into window events
// while a window is attached. Holds the encoder accelerator that the heading
// and course knobs share; the last report is the caller's.
class InputDecoder
{
public:
    InputDecoder();

    // Normal mode: the keys' edges against `last` and every knob's steps, for
    // the units and panels the configuration byte enables. A report identical
    // to the last one without steps does nothing.
    void decode(const quint8 *report, const quint8 *last, Bezel::Sink &sink);
    // Window mode: events for what changed; `refresh` also reports the
    // configuration bits and the ADF power switch.
    void emitEvents(const quint8 *report, const quint8 *last, bool refresh, Bezel::Sink &sink);

private:
    struct Panel
    {
        quint8 configBit;
        int first;
        int last;
        QList<Bezel::Control> controls;
    };

    void writeControls(const QList<Bezel::Control> &controls, const quint8 *report, const quint8 *last,
                       bool bezelAutopilot, Bezel::Sink &sink);
    void eventControls(const QList<Bezel::Control> &controls, const quint8 *report, const quint8 *last,
                       bool bezelAutopilot, bool refresh, Bezel::Sink &sink);
    int accelerate(int steps);
    bool carriesSteps(const quint8 *report) const;

    // The bezel's controls for each unit (pfd1, pfd2, mfd) and layout (B, A).
    QList<Bezel::Control> m_bezel[3][2];
    QList<Panel> m_panels;
    QList<int> m_knobBytes;
    DevTimer m_accelerator;
};

} // namespace DevPelcor_v1_00
