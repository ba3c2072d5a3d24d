#include "service/boards/radio_gauges/torvane/Eval.h"

#include "catalog/VarNode.h"
#include "common/Config.h"

#include <algorithm>
#include <iterator>

namespace DevTorvane_v4_00 {

const QString Eval::KeyModeBcKey = QStringLiteral("DevTorvane_v4_00.AutoPilot.KeyModeBC");

namespace {

DevPanelEval::Model panelModel()
{
    DevPanelEval::Model m {};
    m.names = VarNames;
    m.nameCount = VarCount;
    m.reportSize = ReportSize;
    m.modes = {TestAllOff, TestAllOn, TestCounter, TestStop};
    m.walkSpan = 1;
    return m;
}

// The base's handles, in Var order, as the Panel reads them.
IVarNode *const *handles(const DevPanelEval &eval, IVarNode **into)
{
    for (int i = 0; i < VarCount; ++i)
        into[i] = eval.var(i);
    return into;
}

} // namespace

Eval::Eval(QObject *parent)
    : DevPanelEval(panelModel(), parent),
      m_panel(handles(*this, m_vars), bcKeyModeFrom(Config::instance()->getString(KeyModeBcKey, QStringLiteral("BC"))))
{
}

void Eval::decodeInputs(const quint8 *report)
{
    // The first report after a window attached: its counts start from 0.
    if (windowMode() && refreshFlag()) {
        std::fill(std::begin(m_selects), std::end(m_selects), 0);
        std::fill(std::begin(m_pushes), std::end(m_pushes), 0);
        std::fill(std::begin(m_sums), std::end(m_sums), 0);
    }
    m_panel.decode(report, modes(), this);
    // The base keeps the report and, in window mode, lowers the refresh flag;
    // with no input table of its own it writes nothing.
    DevPanelEval::decodeInputs(report);
}

bool Eval::buildDisplayFrame(const quint8 *lastSent)
{
    return m_panel.buildDisplayFrame(lastSent, modes(), this);
}

bool Eval::buildPanelFrame(const quint8 *lastSent)
{
    return m_panel.buildPanelFrame(lastSent, modes(), this);
}

void Eval::value(Kind kind, int event, int value)
{
    DevViewValue v;
    v.status = value;
    if (kind == Select && event >= 0 && event < SelCount)
        v.read = m_selects[event] += value != 0 ? 1 : 0;
    else if (kind == Push && event >= 0 && event < PushCount)
        v.read = m_pushes[event] += value != 0 ? 1 : 0;
    else if (kind == Encoder && event >= 0 && event < EncoderCount)
        v.read = m_sums[event] += value;
    emit signalViewValue(kind, quint16(event), v);
}

void Eval::text(Kind kind, int event, const QString &text)
{
    Q_UNUSED(kind)
    emitText(quint16(event), text);
}

} // namespace DevTorvane_v4_00
