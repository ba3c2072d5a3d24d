#include "service/boards/radio_gauges/torvane/Eval.h"

#include "common/Config.h"
#include "service/core/VarClient.h"
#include "service/core/VarNode.h"

namespace DevTorvane_v4_00 {

const QString Eval::KeyModeBcKey = QStringLiteral("DevTorvane_v4_00.AutoPilot.KeyModeBC");

namespace {

IVarNode *const *takeHandles(IVarNode **handles)
{
    VarClient *client = VarClient::instance();
    for (int i = 0; i < VarCount; ++i)
        handles[i] = client->getVarNode(QString::fromLatin1(VarNames[i]), false);
    return handles;
}

} // namespace

Eval::Eval(QObject *parent)
    : DevEval(parent),
      m_panel(takeHandles(m_vars), bcKeyModeFrom(Config::instance()->getString(KeyModeBcKey, QStringLiteral("BC"))))
{
}

Eval::~Eval()
{
    deleteEventEngine();
}

void Eval::setWindowMode(bool open)
{
    m_modes.window = open;
    m_modes.refresh = true;
}

void Eval::decodeInputs(const quint8 *report)
{
    m_panel.decode(report, m_modes, this);
    if (m_modes.window)
        m_modes.refresh = false;
}

bool Eval::buildDisplayFrame(const quint8 *lastSent)
{
    return m_panel.buildDisplayFrame(lastSent, m_modes, this);
}

bool Eval::buildPanelFrame(const quint8 *lastSent)
{
    return m_panel.buildPanelFrame(lastSent, m_modes, this);
}

void Eval::loadScripts()
{
    loadConfig();
    loadEventScript(store.getValue(EventScriptKey));
}

void Eval::value(Kind kind, int event, int value)
{
    emit signalViewValue(kind, quint16(event), value);
}

void Eval::text(Kind kind, int event, const QString &text)
{
    emit signalViewText(kind, quint16(event), text);
}

} // namespace DevTorvane_v4_00
