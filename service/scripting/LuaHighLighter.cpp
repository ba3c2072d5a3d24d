#include "service/scripting/LuaHighLighter.h"

namespace {

constexpr int insideComment = 1;

} // namespace

LuaHighLighter::LuaHighLighter(QTextDocument *document)
    : QSyntaxHighlighter(document),
      m_commentStart(QStringLiteral("/\\*")),
      m_commentEnd(QStringLiteral("\\*/"))
{
    m_keywordFormat.setForeground(QColor(161, 161, 0));
    m_keywordFormat.setFontWeight(QFont::Bold);
    m_classFormat.setForeground(Qt::darkMagenta);
    m_classFormat.setFontWeight(QFont::Bold);
    m_singleLineCommentFormat.setForeground(Qt::darkGreen);
    m_multiLineCommentFormat.setForeground(Qt::red);
    m_quotationFormat.setForeground(Qt::darkGreen);
    m_functionFormat.setForeground(QColor(36, 110, 163));
    m_functionFormat.setFontItalic(true);

    // These entries hold references to the member formats, so the formats must be set above before
    // m_rules copies them below.
    const struct
    {
        QString pattern;
        const QTextCharFormat &format;
    } rules[] = {
        {QStringLiteral("\\blocal\\b"), m_keywordFormat},
        {QStringLiteral("\\bfunction\\b"), m_keywordFormat},
        {QStringLiteral("\\bend\\b"), m_keywordFormat},
        {QStringLiteral("\\breturn\\b"), m_keywordFormat},
        {QStringLiteral("\\bQ[A-Za-z]+\\b"), m_classFormat},
        {QStringLiteral("--[^\n]*"), m_singleLineCommentFormat},
        {QStringLiteral("\".*\""), m_quotationFormat},
        {QStringLiteral("\\b[A-Za-z0-9_]+(?=\\()"), m_functionFormat},
    };
    for (const auto &rule : rules)
        m_rules.append({QRegularExpression(rule.pattern), rule.format});
}

void LuaHighLighter::highlightBlock(const QString &text)
{
    // Rules are applied in list order, and a later match overwrites an earlier one; for example, a
    // call written after -- is repainted in the function format.
    for (const HighlightingRule &rule : std::as_const(m_rules)) {
        QRegularExpressionMatchIterator it = rule.pattern.globalMatch(text);
        while (it.hasNext()) {
            const QRegularExpressionMatch match = it.next();
            setFormat(int(match.capturedStart()), int(match.capturedLength()), rule.format);
        }
    }

    // The state defaults to 0 and becomes 1 below only when a comment is left open; Qt
    // rehighlights the following block when this state changes.
    setCurrentBlockState(0);
    qsizetype start = 0;
    if (previousBlockState() != insideComment)
        start = text.indexOf(m_commentStart);
    while (start >= 0) {
        const QRegularExpressionMatch end = m_commentEnd.match(text, start);
        qsizetype length;
        if (!end.hasMatch()) {
            setCurrentBlockState(insideComment);
            length = text.length() - start;
        } else {
            length = end.capturedEnd() - start;
        }
        setFormat(int(start), int(length), m_multiLineCommentFormat);
        start = text.indexOf(m_commentStart, start + length);
    }
}
