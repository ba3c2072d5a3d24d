#pragma once

#include "service/boards/avionics/BezelInputs.h"
#include "service/devices/DevPanelEval.h"

// What the three bezels' evaluators add to the catalogue-panel base: their
// own report decoders (by unit and layout for the Pelcor, by table for the
// others), whose knob steps add to those not yet sent, and whose window
// events go out as the base's view values.
class BezelEval : public DevPanelEval, protected Bezel::Sink
{
    Q_OBJECT

public:
    explicit BezelEval(const Model &model, QObject *parent = nullptr);

    // The report the board gave, reportSize bytes: decoded into variables, or
    // into window events while a window is attached.
    void decodeInputs(const quint8 *report) override;

protected:
    virtual void decodeReport(const quint8 *report, const quint8 *last) = 0;
    virtual void reportEvents(const quint8 *report, const quint8 *last, bool refresh) = 0;
    // The decoders above report the window's events themselves.
    void emitInputEvents(const quint8 *report) override { Q_UNUSED(report) }

    // Knob steps add to those not sent yet; keys set their value.
    void writeSteps(int var, int steps) override;
    void writeKey(int var, quint8 value) override;
    void keyEvent(int event, int level) override;
    void knobEvent(int event, int steps) override;
};

// The evaluator of a one-unit bezel (Dravel, Sornet): every report outside a
// window is decoded whole, by the model's table.
class BezelUnitEval : public BezelEval
{
    Q_OBJECT

public:
    BezelUnitEval(const Bezel::UnitModel &model, const char *const *names, QObject *parent = nullptr);

protected:
    void decodeReport(const quint8 *report, const quint8 *last) override;
    void reportEvents(const quint8 *report, const quint8 *last, bool refresh) override;

private:
    static Model panelModel(const Bezel::UnitModel &model, const char *const *names);

    const Bezel::UnitModel &m_model;
};
