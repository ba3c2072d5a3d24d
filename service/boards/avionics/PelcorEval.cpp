/*
 * Pelcor evaluator. It sets up the generic panel model from the fixed tables: names, lamp rows,
 * report and frame sizes, blink period, test modes and walk span. It then adds the two ADF display
 * fields. Lamp rows are grouped by the panel carrying them, and a group counts as enabled only
 * while that panel's configuration bit is set. The normal build, the test build and change
 * reporting each run the base step first, then handle the ADF text fields only when the ADF panel
 * is configured.
 */
#include "service/boards/avionics/PelcorEval.h"

#include "catalog/VarNode.h"

#include <cstring>
#include <vector>

namespace DevPelcor_v1_00 {

namespace {

constexpr int BlinkMsecs = 250;
constexpr int WalkSpan = 50;        // frame builds each lamp stays lit
constexpr int AllOnDisplay = 88888;
constexpr int CounterModulo = 99999;

// Lamp groups of the base: the panels that carry them.
constexpr quint8 GroupPanels[] = {ConfigAutopilot, ConfigAudio};

// The autopilot bit gives group 0, and any other bit gives group 1, the audio panel's index in
// GroupPanels.
int groupOf(quint8 configBit)
{
    return configBit == ConfigAutopilot ? 0 : 1;
}

const std::vector<DevPanelEval::Lamp> &lampTable()
{
    // The table is built once, by a lambda run on first use.
    static const std::vector<DevPanelEval::Lamp> table = [] {
        std::vector<DevPanelEval::Lamp> t;
        for (const LampRow &row : Lamps)
            t.push_back({row.byte, row.bit, Bezel::indexOf(variableNames(), row.variable), row.rule,
                         groupOf(row.configBit)});
        return t;
    }();
    return table;
}

DevPanelEval::Model panelModel()
{
    // The braces zero every field not set below.
    DevPanelEval::Model m {};
    m.names = variableNameArray();
    m.nameCount = VariableCount;
    m.reportSize = ReportSize;
    m.lamps = lampTable().data();
    m.lampCount = int(lampTable().size());
    m.frameSize = FrameSize;
    m.blinkMsecs = BlinkMsecs;
    m.modes = {TestAllOff, TestAllOn, TestWalking, TestStop};
    m.walkSpan = WalkSpan;
    return m;
}

QString fieldText(const quint8 *field)
{
    // A field stops at its first zero byte, or else runs the full FrameTextSize; three characters
    // and then a zero give a size of 3.
    const void *end = std::memchr(field, 0, FrameTextSize);
    const int size = end ? int(static_cast<const quint8 *>(end) - field) : FrameTextSize;
    return QString::fromLatin1(reinterpret_cast<const char *>(field), size);
}

} // namespace

Eval::Eval(QObject *parent) : BezelEval(panelModel(), parent)
{
    const std::vector<QByteArray> &names = variableNames();
    // The three indices are looked up once here, and the build reads them on every frame.
    m_adfPower = Bezel::indexOf(names, "var:pelcor.adf.power.select");
    m_adfActive = Bezel::indexOf(names, "var:pelcor.adf.display.active.value");
    m_adfStandby = Bezel::indexOf(names, "var:pelcor.adf.display.standby.value");
}

void Eval::decodeReport(const quint8 *report, const quint8 *last)
{
    m_decoder.decode(report, last, *this);
}

void Eval::reportEvents(const quint8 *report, const quint8 *last, bool refresh)
{
    m_decoder.emitEvents(report, last, refresh, *this);
}

bool Eval::groupEnabled(int group) const
{
    // Out-of-range groups are disabled. Group 1 is enabled while the configuration has ConfigAudio
    // set.
    return group >= 0 && group < int(std::size(GroupPanels)) && (configuration() & GroupPanels[group]);
}

void Eval::buildNormalFrame(quint8 *frame)
{
    DevPanelEval::buildNormalFrame(frame);
    // Without the ADF panel, the frame stays as the base built it.
    if (!(configuration() & ConfigAdf))
        return;
    // All three are read on every build, so the frequencies are at hand the
    // moment the panel is switched on.
    VarNode *power = var(m_adfPower);
    VarNode *active = var(m_adfActive);
    VarNode *standby = var(m_adfStandby);
    // A variable that is missing reads as 0.
    const qint32 activeValue = active ? active->getInt32() : 0;
    const qint32 standbyValue = standby ? standby->getInt32() : 0;
    // A missing power variable, or a power value of 0, blanks both fields.
    if (power && power->getUInt8() != 0) {
        formatAdf(frame + FrameActiveText, activeValue);
        formatAdf(frame + FrameStandbyText, standbyValue);
    } else {
        blankAdf(frame + FrameActiveText);
        blankAdf(frame + FrameStandbyText);
    }
}

void Eval::buildTestFrame(quint8 *frame)
{
    DevPanelEval::buildTestFrame(frame);
    if (!(configuration() & ConfigAdf))
        return;
    // The other modes leave the ADF fields as the base test build left them.
    if (testMode() == TestAllOn) {
        formatCounter(frame + FrameActiveText, AllOnDisplay);
        formatCounter(frame + FrameStandbyText, AllOnDisplay);
    } else if (testMode() == TestWalking) {
        // The modulo keeps the shown counter at 99998 or below; a counter of 100000 shows 1.
        formatCounter(frame + FrameActiveText, walkingCounter() % CounterModulo);
        formatCounter(frame + FrameStandbyText, walkingCounter() % CounterModulo);
    }
}

void Eval::emitOutputChanges(const quint8 *oldFrame, const quint8 *newFrame)
{
    DevPanelEval::emitOutputChanges(oldFrame, newFrame);
    if (!(configuration() & ConfigAdf))
        return;
    // Display 0 is the active field and display 1 the standby field, matching the window's
    // disp_adf_use and disp_adf_stby.
    const int fields[2] = {FrameActiveText, FrameStandbyText};
    for (int d = 0; d < 2; ++d) {
        const QString now = fieldText(newFrame + fields[d]);
        // Text is emitted only when a field's text changed from the old frame.
        if (now != fieldText(oldFrame + fields[d]))
            emitText(quint16(d), now);
    }
}

} // namespace DevPelcor_v1_00
