/*
 * Emulates the input report and output frame of three bezel board models, each described by a row
 * of Layouts: its report and frame commands, their sizes, and which report bytes are knobs. Board
 * traffic goes through read and write, and a console drives inputs through control and the
 * setters, which take guard(). A knob byte does not hold a value. It holds pending steps in
 * m_steps, which each read hands out in pieces of -128 to 127 and subtracts, so steps carry over
 * from one report to the next.
 */
#include "emulators/boards/BezelModel.h"

#include "emulators/boards/BoardProtocol.h"

#include <QStringList>

using namespace BoardProtocol;

namespace {

// A frame command of 0 marks a model with no output frame. knobBytes lists report offsets that
// carry signed steps instead of a fixed value.
const BezelModel::Layout Layouts[] = {
    {ModelPelcor, "Pelcor", Bezel::PelcorReportCommand, Bezel::PelcorReportSize, Bezel::PelcorFrameCommand,
     Bezel::PelcorFrameSize, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 22, 23, 24, 25, 26, 30, 31, 35, 36}},
    {ModelDravel, "Dravel", Bezel::DravelReportCommand, Bezel::DravelReportSize, 0, 0, {3, 4, 5, 6, 7, 8}},
    {ModelSornet, "Sornet", Bezel::SornetReportCommand, Bezel::SornetReportSize, Bezel::SornetOutputCommand,
     Bezel::SornetOutputSize, {1, 2, 3, 4, 5, 6}},
};

// Base 0 lets toInt read a 0x prefix as hex and a leading 0 as octal. On failure the value is 0
// and the result is false.
bool number(const QString &text, int *value, int base = 0)
{
    bool ok = false;
    *value = text.toInt(&ok, base);
    return ok;
}

} // namespace

// A linear search that returns null for a model with no row; the caller must check before
// constructing.
const BezelModel::Layout *BezelModel::layoutFor(quint16 model)
{
    for (const Layout &l : Layouts) {
        if (l.model == model)
            return &l;
    }
    return nullptr;
}

// The report and the steps both start zeroed at reportSize, so every index below reportSize is
// valid for both.
BezelModel::BezelModel(const Layout &layout)
    : m_layout(layout), m_report(layout.reportSize, '\0'), m_steps(layout.reportSize, 0)
{
}

QString BezelModel::name() const
{
    return QString::fromLatin1(m_layout.name);
}

bool BezelModel::commandDirection(quint8 command, bool *isWrite) const
{
    if (command == m_layout.reportCommand) {
        *isWrite = false;
        return true;
    }
    // The frame check is skipped when the frame command is 0, so on a model without a frame,
    // command 0 never counts as a write. Any other unknown command leaves *isWrite unset.
    if (m_layout.frameCommand && command == m_layout.frameCommand) {
        *isWrite = true;
        return true;
    }
    return false;
}

bool BezelModel::isKnob(int byte) const
{
    return m_layout.knobBytes.contains(byte);
}

bool BezelModel::read(quint8 command, int length, QByteArray *payload)
{
    // A report is produced only when both the command and the length match exactly.
    if (command != m_layout.reportCommand || length != m_layout.reportSize)
        return false;
    // A knob byte carries the steps since the last report, so it empties once read.
    for (int byte : m_layout.knobBytes) {
        // With 300 pending steps the report sends 127 and 173 stay for the next read. With -200 it
        // sends -128 and -72 stay.
        const int sent = qBound(-128, m_steps[byte], 127);
        m_report[byte] = char(qint8(sent));
        m_steps[byte] -= sent;
    }
    *payload = m_report;
    ++m_reads;
    return true;
}

bool BezelModel::carriesSteps(quint8 command) const
{
    // True while any knob still has steps to hand out, so another report would carry motion.
    if (command != m_layout.reportCommand)
        return false;
    for (int byte : m_layout.knobBytes) {
        if (m_steps[byte] != 0)
            return true;
    }
    return false;
}

bool BezelModel::write(quint8 command, const QByteArray &payload)
{
    // A frame of any other size is refused, and the last frame is kept.
    if (!m_layout.frameCommand || command != m_layout.frameCommand || payload.size() != m_layout.frameSize)
        return false;
    m_frame = payload;
    ++m_frameWrites;
    return true;
}

void BezelModel::setReport(const QByteArray &report)
{
    auto lock = guard();
    // Bytes missing from a short report count as 0. Knob bytes add their signed value to the
    // pending steps, and other bytes are overwritten; for example, 0xFE on a knob adds -2.
    for (int i = 0; i < m_layout.reportSize; ++i) {
        const quint8 value = i < report.size() ? quint8(report[i]) : 0;
        if (isKnob(i))
            m_steps[i] += qint8(value);
        else
            m_report[i] = char(value);
    }
}

void BezelModel::setByte(int byte, quint8 value)
{
    auto lock = guard();
    if (byte < 0 || byte >= m_layout.reportSize)
        return;
    // On a knob, the byte replaces the pending steps with its signed value instead of adding to
    // them.
    if (isKnob(byte))
        m_steps[byte] = qint8(value);
    else
        m_report[byte] = char(value);
}

void BezelModel::setKey(int byte, int bit, bool down)
{
    auto lock = guard();
    // Knob bytes hold steps, not keys, so they are refused. For example, pressing bit 3 on a byte
    // of 0x01 gives 0x09.
    if (byte < 0 || byte >= m_layout.reportSize || bit < 0 || bit > 7 || isKnob(byte))
        return;
    quint8 b = quint8(m_report[byte]);
    b = down ? quint8(b | (1u << bit)) : quint8(b & ~(1u << bit));
    m_report[byte] = char(b);
}

void BezelModel::addSteps(int byte, int steps)
{
    auto lock = guard();
    // Steps add up without bound here, and read() hands them out at most 127 per report.
    if (byte >= 0 && byte < m_layout.reportSize && isKnob(byte))
        m_steps[byte] += steps;
}

QByteArray BezelModel::report() const
{
    auto lock = guard();
    return m_report;
}

int BezelModel::reportsRead() const
{
    auto lock = guard();
    return m_reads;
}

QByteArray BezelModel::frame() const
{
    auto lock = guard();
    return m_frame;
}

int BezelModel::frameWrites() const
{
    auto lock = guard();
    return m_frameWrites;
}

QString BezelModel::frameText() const
{
    const QByteArray f = frame();
    QString text = QStringLiteral("frame writes=%1 bytes=%2").arg(frameWrites()).arg(QString::fromLatin1(f.toHex()));
    if (m_layout.model == ModelPelcor && f.size() == Bezel::PelcorFrameSize) {
        // The two ADF displays as the board shows them.
        auto display = [&](int at) {
            // Each display is a six-byte field cut at its first NUL. A field with no NUL shows all
            // six characters.
            const QByteArray field = f.mid(at, 6);
            const int end = field.indexOf('\0');
            return QString::fromLatin1(end < 0 ? field : field.left(end));
        };
        text += QStringLiteral(" active=[%1] standby=[%2]").arg(display(5), display(11));
    }
    return text;
}

QStringList BezelModel::controlHelp() const
{
    QStringList help = {
        QStringLiteral("report HEX            the whole input report (knob bytes add their steps)"),
        QStringLiteral("byte N HEXBYTE        one report byte"),
        QStringLiteral("key BYTE BIT 0|1      one key of the report (1 = pressed)"),
        QStringLiteral("knob BYTE STEPS       add STEPS (signed) to the knob of that report byte"),
        QStringLiteral("inputs                the report as it stands, and the reports read"),
    };
    // The frame line is listed only for models with a frame command, matching what control()
    // accepts.
    if (m_layout.frameCommand)
        help.append(QStringLiteral("frame                 the output frame as last written (Pelcor: and its displays)"));
    return help;
}

bool BezelModel::control(const QStringList &args, QStringList *out, QString *error)
{
    // Returns false only for an unknown verb, or for frame on a model without one. A known verb
    // with bad arguments returns true with *error set.
    const QString verb = args.value(0);
    int a = 0, b = 0, c = 0;
    if (verb == QLatin1String("report")) {
        // fromHex skips characters that are not hex digits, so the joined arguments ignore stray
        // text; for example, "report 01 02" gives two bytes. A count above reportSize is refused.
        const QByteArray bytes = QByteArray::fromHex(args.mid(1).join(QString()).toLatin1());
        if (args.size() < 2 || bytes.size() > m_layout.reportSize)
            *error = QStringLiteral("report takes at most %1 hex bytes").arg(m_layout.reportSize);
        else
            setReport(bytes);
    } else if (verb == QLatin1String("byte")) {
        // N is decimal, or hex with 0x, but the value is always read as hex, so "byte 2 ff" sets
        // byte 2 to 255.
        if (args.size() == 3 && number(args[1], &a) && number(args[2], &b, 16) && a >= 0 && a < m_layout.reportSize
            && b >= 0 && b <= 255)
            setByte(a, quint8(b));
        else
            *error = QStringLiteral("byte N HEXBYTE (N below %1)").arg(m_layout.reportSize);
    } else if (verb == QLatin1String("key")) {
        if (args.size() == 4 && number(args[1], &a) && number(args[2], &b) && number(args[3], &c) && a >= 0
            && a < m_layout.reportSize && !isKnob(a) && b >= 0 && b <= 7)
            setKey(a, b, c != 0);
        else
            *error = QStringLiteral("key BYTE BIT 0|1 (a key byte below %1)").arg(m_layout.reportSize);
    } else if (verb == QLatin1String("knob")) {
        // Only knob offsets are in the list, so isKnob also bounds the index. Steps may be
        // negative.
        if (args.size() == 3 && number(args[1], &a) && number(args[2], &b) && isKnob(a))
            addSteps(a, b);
        else
            *error = QStringLiteral("knob BYTE STEPS (a knob byte)");
    } else if (verb == QLatin1String("inputs")) {
        out->append(QStringLiteral("inputs reads=%1 report=%2").arg(reportsRead())
                        .arg(QString::fromLatin1(report().toHex())));
    } else if (verb == QLatin1String("frame") && m_layout.frameCommand) {
        out->append(frameText());
    } else {
        return false;
    }
    return true;
}
