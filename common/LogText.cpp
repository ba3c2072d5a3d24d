#include "common/LogText.h"

namespace LogText {

namespace {

bool isControl(char16_t c)
{
    return c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0x2028 || c == 0x2029;
}

QString escaped(const QString &text, qsizetype limit, qsizetype wholeSize, const char *unit)
{
    QString out;
    out.reserve(qMin(text.size(), limit) + 16);
    qsizetype taken = 0;
    for (; taken < text.size() && taken < limit; ++taken) {
        const char16_t c = text.at(taken).unicode();
        // A pair that does not fit whole is cut before it.
        if (QChar::isHighSurrogate(c) && taken + 1 >= limit)
            break;
        if (!isControl(c))
            out += QChar(c);
        else if (c <= 0xFF)
            out += QStringLiteral("\\x%1").arg(uint(c), 2, 16, QLatin1Char('0'));
        else
            out += QStringLiteral("\\u%1").arg(uint(c), 4, 16, QLatin1Char('0'));
    }
    if (taken < text.size())
        out += QStringLiteral("... (%1 %2)").arg(wholeSize).arg(QLatin1String(unit));
    return out;
}

} // namespace

QString quoted(QByteArrayView utf8, qsizetype limit)
{
    limit = qMax<qsizetype>(limit, 0);
    // Only the part that can be shown is decoded: at most four bytes a character,
    // and one more so that a cut text is seen as cut.
    const qsizetype decode = qMin(utf8.size(), limit * 4 + 1);
    const QString text = QString::fromUtf8(utf8.first(decode));
    return escaped(text, limit, utf8.size(), "bytes");
}

QString quoted(const QString &text, qsizetype limit)
{
    return escaped(text, qMax<qsizetype>(limit, 0), text.size(), "characters");
}

} // namespace LogText
