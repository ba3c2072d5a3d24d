#pragma once

#include "service/boards/radio_gauges/torvane/Panel.h"
#include "service/devices/DevEval.h"

#include <QString>

class IVarNode;

namespace DevTorvane_v4_00 {

// The Torvane radio panel's evaluator: its 90 catalogue variables, the input
// report decoded into their writes, and the display and panel frames built
// from them; in window mode the window's view and test patterns instead.
// Runs on the board's thread; the window sets its modes through jobs.
class Eval : public DevEval, private PanelView
{
    Q_OBJECT

public:
    static const QString KeyModeBcKey;   // "DevTorvane_v4_00.AutoPilot.KeyModeBC"

    explicit Eval(QObject *parent = nullptr);
    ~Eval() override;

    // Exactly "BC" means back-course hold; any other text vertical-speed hold.
    static bool bcKeyModeFrom(const QString &text) { return text == QLatin1String("BC"); }

    void decodeInputs(const quint8 *report);
    // True: the frame (displayFrame(), panelFrame()) must be written; the
    // caller copies it over its last-sent copy once the write succeeded.
    bool buildDisplayFrame(const quint8 *lastSent);
    bool buildPanelFrame(const quint8 *lastSent);
    const quint8 *displayFrame() const { return m_panel.displayFrame(); }
    const quint8 *panelFrame() const { return m_panel.panelFrame(); }

    void setWindowMode(bool open);
    bool windowMode() const { return m_modes.window; }
    void setDebuggerAction(int action) { m_modes.test = action; }
    int debuggerAction() const { return m_modes.test; }
    const Panel &panel() const { return m_panel; }

    // The device-events script of the board's settings file.
    void loadScripts() override;

signals:
    // The window's view: a control's or lamp's value, a display's text, by
    // PanelView kind and event number.
    void signalViewValue(qint32 kind, quint16 index, qint32 value);
    void signalViewText(qint32 kind, quint16 index, const QString &text);

private:
    void value(Kind kind, int event, int value) override;
    void text(Kind kind, int event, const QString &text) override;

    IVarNode *m_vars[VarCount] = {};
    Panel m_panel;
    Panel::Modes m_modes;
};

} // namespace DevTorvane_v4_00
