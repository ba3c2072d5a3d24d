#pragma once

#include "service/devices/DevChannelEval.h"

#include <QString>

// The kind of the one channel of a gauge board: its gauge script.
constexpr qint32 GaugeKindScript = 5;

// What a gauge board model is to its evaluator beside its script kind: its
// frame and where its shafts and lamps sit in it.
struct GaugeShape
{
    static constexpr int MaxShafts = 2;

    struct Shaft
    {
        int exec;          // the exec function's place in the script kind's names
        int results;       // 4: value, position, lamp 1, lamp 2; 2: value, position
        int frameOffset;   // the u16 position in the frame
    };

    const char *engineCaption;   // "Quelt V1.00"
    int frameSize;
    Shaft shafts[MaxShafts];     // in the order their functions are called
    int shaftCount;
    int lampByte;
    quint8 lamp1Bit;
    quint8 lamp2Bit;
    bool lampByLowestBit;        // lowest bit of the result, else any non-zero result
};

// The gauge script's channel: the shafts' values and targets, the lamps.
struct GaugeChannel : DevChannel
{
    struct Shaft
    {
        double prevValue = 0;
        double value = 0;
        quint16 prevTarget = 0;
        quint16 target = 0;
    };

    GaugeChannel(quint16 i, quint8, quint8) : DevChannel(GaugeKindScript, i, 0, 0) {}
    Shaft shafts[GaugeShape::MaxShafts];
    qint64 lamp1 = 0;
    qint64 lamp2 = 0;
};

// The evaluator of a stepper-gauge board on the channel-evaluator base: one
// gauge script beside the device-events script, whose exec functions give each
// shaft its position in motor steps and the board its two lamps. Lives and
// runs on the board's connection thread (for a bus slave, its master's);
// windows reach it through jobs.
class GaugeEval : public DevChannelEval
{
    Q_OBJECT

public:
    static constexpr quint16 MaxPosition = 4096;

    // `model` holds the one kind row of scriptKind(); both outlive the evaluator.
    GaugeEval(const Model &model, const GaugeShape &shape, QObject *parent = nullptr);
    // The kind row of a gauge script: one channel, no cycle exchange of its own.
    static Kind scriptKind(const DevScriptKind *script);

    const GaugeShape &shape() const { return m_shape; }

    void loadScripts() override;
    // A new gauge engine for the text, kept to be saved but not saved.
    void loadGaugeScript(const QString &script);
    QString getGaugeScript() const { return getScript(GaugeKindScript, 0, 0); }
    bool hasGaugeScript() const;

    // One evaluation step: the shafts' functions, then the positions and lamps
    // patched into `frame` (the model's frame size); every other bit stays.
    // False, frame untouched, when nothing was evaluated.
    bool evaluate(quint8 *frame);

    // The window's Run and Save: load the text; Save also stores both scripts.
    void slotScriptLoad(const QString &luaScript);
    void slotScriptSave(const QString &luaScript);

    // Shafts in the order of the shape.
    quint16 target(int shaft) const;
    double value(int shaft) const;
    qint64 lamp1() const { return gauge().lamp1; }
    qint64 lamp2() const { return gauge().lamp2; }
    // Manual entry, effective while the manual flag (manualOutputs) is set:
    // limited to 0..4096, it becomes the shaft's target.
    void setData(int shaft, int value);

private:
    GaugeChannel &gauge() const;
    bool callShaft(GaugeChannel &c, int shaft);
    void patch(quint8 *frame) const;
    void afterLoad();

    GaugeShape m_shape;
};
