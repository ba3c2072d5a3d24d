#pragma once

#include "service/devices/DevClock.h"
#include "service/devices/DevEval.h"

#include <QByteArray>
#include <QList>

class VarNode;

// The evaluator base of the catalogue-mapped panels (Pelcor, Dravel, Sornet,
// Torvane): no per-control scripts, a fixed table of variables instead, and a
// window mode in which the board's inputs go to the window rather than to the
// variables and the outputs show test patterns. A model gives its tables
// (DevPanelEval::Model) and overrides only what its Part adds:
// - `names`: the variable names, taken once in table order with
//   VarClient::getVarNode (no subscription); var(i) is handle i;
// - `inputs`: the keys and knobs of the input report, in the order their
//   writes go out: a key's press (bit 0 to 1) writes 1, a hold key's release
//   also writes 3, a knob's non-zero byte is written as a signed int16.
//   decodeInputs() writes them outside window mode (when the report changed,
//   or the refresh flag is up); in window mode it reports the changes as
//   view values (kind PanelPush with the key's number, PanelKnob with the
//   knob's) and writes nothing;
// - `lamps`: the lamps of the output frame, each lit from its status variable
//   by a rule, in groups a model may switch off (groupEnabled, e.g. the panels
//   a configuration byte enables); buildOutputFrame() builds the frame: normal
//   (every step) outside window mode or in the stop test mode, else the test
//   frame of the current test mode, sent only when it changed and reported
//   lamp by lamp (kind PanelLamp, the lamp's row number);
// - test modes by the model's own numbers: all off, all on, walking (one lamp
//   of each group after the other, `walkSpan` frames each, the counter counting
//   frame builds) and stop.
// Displays and anything else a model's frame holds go in buildNormalFrame /
// buildTestFrame overrides, which call the base first; texts go to the window
// through emitText (kind PanelDisplay). loadScripts() loads the device-events
// script only, saveEventScript() stores it.
// Runs on the board's thread; windows set the modes through the board handle.
class DevPanelEval : public DevEval
{
    Q_OBJECT

public:
    enum ViewKind : qint32 { PanelPush = 1, PanelKnob = 2, PanelLamp = 3, PanelDisplay = 4 };
    enum Operation { Press, PressRelease, Step };
    enum Rule { LitAt0, LitAt1, LitAt2, NonZero, LowBit, Blink };

    struct Input
    {
        quint8 byte;
        quint8 bit;       // keys only
        Operation op;
        int var;          // handle index; -1: the control writes nothing
        int event;        // the key's or the knob's number in the window
    };

    struct Lamp
    {
        quint8 byte;
        quint8 bit;
        int var;          // status variable, read as uint8
        Rule rule;        // Blink: lit at 2, and at 1 while the blink phase is on
        int group;
    };

    struct TestModes
    {
        int allOff;
        int allOn;
        int walking;
        int stop;
    };

    struct Model
    {
        const char *const *names;
        int nameCount;
        const Input *inputs;
        int inputCount;
        int reportSize;
        const Lamp *lamps;
        int lampCount;
        int frameSize;
        int blinkMsecs;
        TestModes modes;
        int walkSpan;
    };

    DevPanelEval(const Model &model, QObject *parent = nullptr);
    ~DevPanelEval() override;

    const Model &model() const { return m_model; }
    VarNode *var(int index) const;

    // Window and test modes (set by the window through its board handle).
    void setWindowMode(bool on);
    bool windowMode() const { return m_windowMode; }
    bool refreshFlag() const { return m_refresh; }
    void setRefreshFlag(bool on) { m_refresh = on; }
    void setTestMode(int mode);
    int testMode() const { return m_testMode; }
    int walkingCounter() const { return m_walking; }

    // Inputs: the report the board gave, reportSize bytes.
    virtual void decodeInputs(const quint8 *report);
    const QByteArray &lastReport() const { return m_lastReport; }

    // Outputs: builds the frame against the one last sent (frameSize bytes);
    // true when it was copied there and must be sent.
    bool buildOutputFrame(quint8 *lastSent);

    // Key presses and knob steps reach a window one by one.
    bool isViewEvent(qint32 kind) const override { return kind == PanelPush || kind == PanelKnob; }

    // Device-events script only.
    void loadScripts() override;
    bool saveEventScript();

protected:
    virtual bool groupEnabled(int group) const
    {
        Q_UNUSED(group)
        return true;
    }
    // The window's view of the inputs that changed against the last report.
    virtual void emitInputEvents(const quint8 *report);
    // Writes the report's inputs to their variables, in table order.
    void writeInputs(const quint8 *report);
    virtual void buildNormalFrame(quint8 *frame);
    virtual void buildTestFrame(quint8 *frame);
    // The lamp changes between two frames, in table order.
    virtual void emitOutputChanges(const quint8 *oldFrame, const quint8 *newFrame);
    void emitText(quint16 index, const QString &text);
    bool blinkPhase() const { return m_blinkPhase; }
    static bool bitOf(const quint8 *bytes, quint8 byte, quint8 bit) { return (bytes[byte] >> bit) & 1; }

private:
    bool lampLit(const Lamp &lamp) const;
    void putBit(quint8 *frame, const Lamp &lamp, bool on) const;

    Model m_model;
    QList<VarNode *> m_vars;
    bool m_windowMode = false;
    bool m_refresh = true;
    int m_testMode;
    int m_walking = 0;
    QByteArray m_lastReport;
    QByteArray m_frame;
    DevTimer m_blinkTimer;
    bool m_blinkPhase = false;
};
