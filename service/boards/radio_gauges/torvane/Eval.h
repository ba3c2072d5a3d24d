#pragma once

#include "service/boards/radio_gauges/torvane/Panel.h"
#include "service/devices/DevPanelEval.h"

#include <QString>

class IVarNode;

namespace DevTorvane_v4_00 {

// The Torvane radio panel's evaluator on the catalogue-panel base: the base
// holds its 90 catalogue variables, the window and test modes, the last
// report and the device-events script; the Panel holds the rules (the report
// decoded into variable writes, the display and panel frames built from the
// variables, and in window mode the window's view and test patterns). The
// base's input and lamp tables stay empty: the Panel decodes and builds both
// frames itself. Window events go out as the base's view values, with the
// Panel's kinds (Push 1, Encoder 2, Led 3, Display 4, Select 5, Rotative 6):
// the level, position or step in `status`; for switches and keys the times
// they were reported on, for knobs the sum of their steps, since the window
// attached, in `read`, so that a window that gets only a control's latest
// report (the board handle coalesces them) still counts every press and step.
// Runs on the board's thread; the window sets its modes through jobs.
class Eval : public DevPanelEval, private PanelView
{
    Q_OBJECT

public:
    static const QString KeyModeBcKey;   // "DevTorvane_v4_00.AutoPilot.KeyModeBC"

    explicit Eval(QObject *parent = nullptr);

    // Exactly "BC" means back-course hold; any other text vertical-speed hold.
    static bool bcKeyModeFrom(const QString &text) { return text == QLatin1String("BC"); }

    void decodeInputs(const quint8 *report) override;
    // True: the frame (displayFrame(), panelFrame()) must be written; the
    // caller copies it over its last-sent copy once the write succeeded.
    bool buildDisplayFrame(const quint8 *lastSent);
    bool buildPanelFrame(const quint8 *lastSent);
    const quint8 *displayFrame() const { return m_panel.displayFrame(); }
    const quint8 *panelFrame() const { return m_panel.panelFrame(); }

    // The window's test pattern (DebuggerAction); it outlives the window.
    void setDebuggerAction(int action) { setTestMode(action); }
    int debuggerAction() const { return testMode(); }
    const Panel &panel() const { return m_panel; }

private:
    Panel::Modes modes() const { return {windowMode(), refreshFlag(), testMode()}; }
    void value(Kind kind, int event, int value) override;
    void text(Kind kind, int event, const QString &text) override;

    qint32 m_selects[SelCount] = {};
    qint32 m_pushes[PushCount] = {};
    qint32 m_sums[EncoderCount] = {};
    IVarNode *m_vars[VarCount] = {};   // the base's handles, as the Panel reads them
    Panel m_panel;
};

} // namespace DevTorvane_v4_00
