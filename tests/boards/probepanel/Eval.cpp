/*
 * Gives the panel evaluator base the ProbePanel's tables in one Layout: variable names, the report
 * bits that drive each input variable, the frame bits each lamp rule sets, and the frame and
 * report sizes. The base builds, compares and emits frames from these tables. The three overrides
 * only add the display in frame bytes 1 to 4. Normal frames show the Display variable, test frames
 * show a pattern, and a changed display is emitted as text.
 */
#include "tests/boards/probepanel/Eval.h"

#include "catalog/VarNode.h"

#include <cstring>
#include <iterator>

namespace DevProbePanel_v1_00 {

// The order must match the Var enum, because Var values index this array and VarCount sizes it.
const char *const Eval::Names[VarCount] = {
    "user:probepanel.key1.push;uint8",    "user:probepanel.key2.push;uint8",    "user:probepanel.hold.event;uint8",
    "user:probepanel.knob.encoder;int16", "user:probepanel.lamp0.status;uint8", "user:probepanel.lamp1.status;uint8",
    "user:probepanel.lamp2.status;uint8", "user:probepanel.lamp3.status;uint8", "user:probepanel.lamp4.status;uint8",
    "user:probepanel.lamp5.status;uint8", "user:probepanel.display.value;int32",
};

namespace {

using P = DevPanelEval;

// Report: byte 0 bits 0 to 2 the keys, byte 1 the knob's steps.
const P::Input Inputs[] = {
    {0, 0, P::Press, Eval::Key1, 0},
    {1, 0, P::Step, Eval::Knob, 0},
    {0, 1, P::Press, Eval::Key2, 1},
    {0, 2, P::PressRelease, Eval::Hold, 2},
};

// Frame byte 0: the lamps; bytes 1 to 4: the display's three digits and a zero.
const P::Lamp Lamps[] = {
    {0, 0, Eval::Lamp0, P::LitAt0, 0}, {0, 1, Eval::Lamp1, P::LitAt1, 0}, {0, 2, Eval::Lamp2, P::LitAt2, 0},
    {0, 3, Eval::Lamp3, P::NonZero, 1}, {0, 4, Eval::Lamp4, P::LowBit, 1}, {0, 5, Eval::Lamp5, P::Blink, 1},
};

constexpr int DisplayAt = 1;
constexpr int DisplaySize = 4;

// Field order follows P::Model. The four test-mode values map the model's modes onto the
// Eval::TestMode numbers.
const P::Model Layout = {Eval::Names, Eval::VarCount, Inputs, int(std::size(Inputs)), Eval::ReportSize,
                         Lamps, int(std::size(Lamps)), Eval::FrameSize, 250,
                         {Eval::AllOff, Eval::AllOn, Eval::Walking, Eval::Stop}, 2};

// Reads up to four bytes from frame byte 1, stopping at the first zero. Because putDisplay always
// leaves byte 4 zero, the text has at most three characters; bytes "  7" followed by zero give "
// 7".
QString displayText(const quint8 *frame)
{
    return QString::fromLatin1(reinterpret_cast<const char *>(frame + DisplayAt),
                               int(strnlen(reinterpret_cast<const char *>(frame + DisplayAt), DisplaySize)));
}

void putDisplay(quint8 *frame, const QByteArray &text)
{
    // All four bytes are cleared first so a shorter text leaves no old digits. At most three bytes
    // are copied, so byte 4 stays zero; "1234" is stored as "123".
    std::memset(frame + DisplayAt, 0, DisplaySize);
    std::memcpy(frame + DisplayAt, text.constData(), size_t(qMin<qsizetype>(text.size(), DisplaySize - 1)));
}

} // namespace

Eval::Eval(QObject *parent) : DevPanelEval(Layout, parent)
{
}

void Eval::buildNormalFrame(quint8 *frame)
{
    DevPanelEval::buildNormalFrame(frame);
    // % 1000 keeps the last three digits of a positive value, and the result is padded on the left
    // with blanks. For example, 1234 shows "234" and 7 shows "  7".
    putDisplay(frame, QByteArray::number(var(Display)->getInt32() % 1000).rightJustified(3, ' '));
}

void Eval::buildTestFrame(quint8 *frame)
{
    DevPanelEval::buildTestFrame(frame);
    // Other test modes keep whatever display bytes the base's test frame left.
    if (testMode() == AllOn)
        putDisplay(frame, "888");
    else if (testMode() == Walking)
        putDisplay(frame, QByteArray::number(walkingCounter() % 1000).rightJustified(3, '0'));
}

void Eval::emitOutputChanges(const quint8 *oldFrame, const quint8 *newFrame)
{
    DevPanelEval::emitOutputChanges(oldFrame, newFrame);
    const QString text = displayText(newFrame);
    // The display text is emitted only when it differs from the old frame's, after the base has
    // emitted the lamp changes.
    if (text != displayText(oldFrame))
        emitText(0, text);
}

} // namespace DevProbePanel_v1_00
