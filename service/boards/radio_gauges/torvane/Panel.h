#pragma once

#include "service/boards/radio_gauges/torvane/Tables.h"
#include "service/devices/DevClock.h"

#include <QString>

class IVarNode;

namespace DevTorvane_v4_00 {

// What the panel shows a window: the report's controls and the frames' lamps
// and displays, by kind and event number.
class PanelView
{
public:
    enum Kind : qint32 { Push = 1, Encoder = 2, Led = 3, Display = 4, Select = 5, Rotative = 6 };

    virtual ~PanelView() = default;
    virtual void value(Kind kind, int event, int value) = 0;
    virtual void text(Kind kind, int event, const QString &text) = 0;
};

// The Torvane's rules without a board: the input report decoded into variable
// writes (or, in window mode, into the window's view), and the two output
// frames built from the variables (or from the window's test pattern). Reads
// and writes the variables through the handles it is given, in Var order.
// Runs on the board's thread.
class Panel
{
public:
    // Set by the window (through the board's thread).
    struct Modes
    {
        bool window = false;
        bool refresh = false;   // window mode: the next decode reports every control
        int test = TestStop;
    };

    static constexpr int BlinkMsecs = 400;

    // `vars` holds VarCount handles; bcKeyMode: the BC key and lamp mean
    // back-course hold, else vertical-speed hold.
    Panel(IVarNode *const *vars, bool bcKeyMode);

    void decode(const quint8 *report, const Modes &modes, PanelView *view);

    // Each builds its frame and tells whether it must go out: it differs from
    // the one last sent, or the blink phase is on. The display frame is built
    // first in every cycle (it turns the blink phase and the test counter).
    bool buildDisplayFrame(const quint8 *lastSent, const Modes &modes, PanelView *view);
    bool buildPanelFrame(const quint8 *lastSent, const Modes &modes, PanelView *view);
    const quint8 *displayFrame() const { return m_display; }
    const quint8 *panelFrame() const { return m_panel; }

    bool bcKeyMode() const { return m_bcKeyMode; }
    bool adfFractMode() const { return m_adfFract; }
    bool altStepMode() const { return m_altStep; }
    bool blinkPhase() const { return m_blinkPhase; }
    quint32 testCounter() const { return m_testCounter; }

private:
    IVarNode *var(Var v) const { return m_vars[v]; }
    bool flag(Flag f) const;
    bool &flagRef(Flag f);
    bool unitOn(Var selector) const;

    void decodeUnit(const Unit &unit, const quint8 *report);
    void runAction(const Action &action, const quint8 *report);
    void reportView(const quint8 *report, bool refresh, PanelView *view) const;

    void buildDisplays();
    void buildDme();
    void buildAdf();
    void buildTransponder();
    void buildAutopilot();
    void displayTest(int test);
    void panelTest(int test);
    void showDisplayFrame(PanelView *view) const;
    void showPanelFrame(PanelView *view) const;

    IVarNode *const *m_vars;
    bool m_bcKeyMode;
    bool m_adfFract = false;
    bool m_altStep = false;
    bool m_noFlag = false;
    quint8 m_previous[ReportSize] = {};
    quint8 m_display[DisplayFrameSize] = {};
    quint8 m_panel[PanelFrameSize] = {};
    DevTimer m_blinkTimer;
    bool m_blinkPhase = false;
    quint32 m_testCounter = 0;
};

} // namespace DevTorvane_v4_00
