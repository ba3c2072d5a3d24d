#pragma once

#include "service/boards/avionics/BezelInputs.h"
#include "service/devices/DevEval.h"

#include <QByteArray>
#include <QList>

#include <atomic>

class VarNode;

// What the three bezels' evaluators share: their fixed variable handles, taken
// once; the window mode in which inputs go to the window instead of the
// variables; the last input report; and the device-events script, the only
// script these boards have. Lives on the board's thread; a window sets the
// modes from the GUI thread.
class BezelEval : public DevEval, protected Bezel::Sink
{
    Q_OBJECT

public:
    BezelEval(const char *const *names, int nameCount, int reportSize, QObject *parent = nullptr);
    ~BezelEval() override;

    VarNode *var(int index) const;
    int varCount() const { return int(m_vars.size()); }

    // A window attaches (true) or goes (false); either way the next report is
    // shown or decoded in full.
    void setWindowMode(bool on);
    bool windowMode() const { return m_windowMode; }
    bool refreshFlag() const { return m_refresh; }

    // The report the board gave, reportSize bytes.
    void decodeInputs(const quint8 *report);
    QByteArray lastReport() const { return m_lastReport; }

    void loadScripts() override;
    // Stores the device-events script in the board's settings file.
    bool saveEventScript();

protected:
    virtual void decodeReport(const quint8 *report, const quint8 *last) = 0;
    virtual void reportEvents(const quint8 *report, const quint8 *last, bool refresh) = 0;
    const quint8 *last() const { return reinterpret_cast<const quint8 *>(m_lastReport.constData()); }

    // Knob steps add to those not sent yet; keys set their value.
    void writeSteps(int var, int steps) override;
    void writeKey(int var, quint8 value) override;

    std::atomic<bool> m_windowMode{false};
    std::atomic<bool> m_refresh{true};

private:
    QList<VarNode *> m_vars;
    QByteArray m_lastReport;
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
    const Bezel::UnitModel &m_model;
};
