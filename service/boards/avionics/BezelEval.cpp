/*
 * Links the bezels' report decoders to the catalogue-panel base. decodeInputs chooses the variable
 * decoder or, in window mode, the event decoder, then lets the base record the report. The Sink
 * callbacks turn decoded controls into variable writes or view-value signals. BezelUnitEval fills
 * the base's model from a one-unit table and routes both decoders to the Bezel table functions.
 */
#include "service/boards/avionics/BezelEval.h"

#include "catalog/VarNode.h"

BezelEval::BezelEval(const Model &model, QObject *parent) : DevPanelEval(model, parent) {}

void BezelEval::decodeInputs(const quint8 *report)
{
    // last points at the base's stored previous report. It is used before the base call below
    // replaces that report, and both decoders compare against it.
    const auto *last = reinterpret_cast<const quint8 *>(lastReport().constData());
    if (windowMode())
        reportEvents(report, last, refreshFlag());
    else
        decodeReport(report, last);
    // The base keeps the report as the last one and, in window mode, clears
    // the refresh flag; with no input table of its own it writes nothing.
    DevPanelEval::decodeInputs(report);
}

void BezelEval::writeSteps(int index, int steps)
{
    // Steps are clamped to the qint16 range before they are appended, so 40000 becomes 32767. An
    // index with no variable writes nothing.
    if (VarNode *node = var(index))
        node->appendInt16(qint16(qBound(-32768, steps, 32767)));
}

void BezelEval::writeKey(int index, quint8 value)
{
    if (VarNode *node = var(index))
        node->setUInt8(value);
}

void BezelEval::keyEvent(int event, int level)
{
    DevViewValue value;
    // A key's level (1 down, 0 up) travels in the view value's status.
    value.status = level;
    emit signalViewValue(PanelPush, quint16(event), value);
}

void BezelEval::knobEvent(int event, int steps)
{
    DevViewValue value;
    value.status = steps;
    emit signalViewValue(PanelKnob, quint16(event), value);
}

BezelUnitEval::BezelUnitEval(const Bezel::UnitModel &model, const char *const *names, QObject *parent)
    : BezelEval(panelModel(model, names), parent), m_model(model)
{
}

DevPanelEval::Model BezelUnitEval::panelModel(const Bezel::UnitModel &model, const char *const *names)
{
    Model m {};
    m.names = names;
    m.nameCount = int(model.names.size());
    m.reportSize = model.reportSize;
    m.modes = {0, 1, 2, 3};
    m.walkSpan = 1;
    return m;
}

void BezelUnitEval::decodeReport(const quint8 *report, const quint8 *last)
{
    Bezel::decodeUnit(m_model, report, last, *this);
}

void BezelUnitEval::reportEvents(const quint8 *report, const quint8 *last, bool refresh)
{
    // refresh is not needed: unitEvents already returns unless some byte of the report changed.
    Q_UNUSED(refresh)
    Bezel::unitEvents(m_model, report, last, *this);
}
