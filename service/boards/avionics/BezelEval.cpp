#include "service/boards/avionics/BezelEval.h"

#include "service/core/VarClient.h"
#include "service/core/VarNode.h"

#include <cstring>

BezelEval::BezelEval(const char *const *names, int nameCount, int reportSize, QObject *parent)
    : DevEval(parent), m_lastReport(reportSize, '\0')
{
    VarClient *client = VarClient::instance();
    for (int i = 0; i < nameCount; ++i)
        m_vars.append(client->getVarNode(QString::fromLatin1(names[i]), false));
}

BezelEval::~BezelEval()
{
    deleteEventEngine();
}

VarNode *BezelEval::var(int index) const
{
    return index >= 0 && index < m_vars.size() ? m_vars.at(index) : nullptr;
}

void BezelEval::setWindowMode(bool on)
{
    m_windowMode = on;
    m_refresh = true;
}

void BezelEval::decodeInputs(const quint8 *report)
{
    if (m_windowMode) {
        reportEvents(report, last(), m_refresh);
        m_refresh = false;
    } else {
        decodeReport(report, last());
    }
    std::memcpy(m_lastReport.data(), report, size_t(m_lastReport.size()));
}

void BezelEval::writeSteps(int index, int steps)
{
    if (VarNode *node = var(index))
        node->appendInt16(qint16(qBound(-32768, steps, 32767)));
}

void BezelEval::writeKey(int index, quint8 value)
{
    if (VarNode *node = var(index))
        node->setUInt8(value);
}

void BezelEval::loadScripts()
{
    if (loadConfig())
        loadEventScript(store.getValue(EventScriptKey));
}

bool BezelEval::saveEventScript()
{
    const bool saved = saveConfig();
    if (saved)
        emit signalScriptResult(true, QStringLiteral("File saved: \"%1\"").arg(store.fileName));
    else
        emit signalScriptResult(false, QStringLiteral("#ERROR# when save file: \"%1\"").arg(store.fileName));
    return saved;
}

BezelUnitEval::BezelUnitEval(const Bezel::UnitModel &model, const char *const *names, QObject *parent)
    : BezelEval(names, int(model.names.size()), model.reportSize, parent), m_model(model)
{
}

void BezelUnitEval::decodeReport(const quint8 *report, const quint8 *last)
{
    Bezel::decodeUnit(m_model, report, last, *this);
}

void BezelUnitEval::reportEvents(const quint8 *report, const quint8 *last, bool refresh)
{
    Q_UNUSED(refresh)
    Bezel::unitEvents(m_model, report, last, *this);
}
