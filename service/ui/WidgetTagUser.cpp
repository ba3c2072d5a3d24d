/*
 * Shows and edits a board's user tag. setTag() takes the text up to its first 0 byte and limits it
 * in characters. getTag() writes it back as UTF-8, cut at a whole character and ended with a 0
 * byte. showBlock() and storeBlock() check the block size and pass the block through with
 * UserTagBlock's limits.
 */
#include "service/ui/WidgetTagUser.h"

#include "service/ui/BoardSettingsBlocks.h"

#include "ui_WidgetTagUser.h"

#include <QLineEdit>

#include <cstring>

namespace {

// The longest prefix of a UTF-8 text, at most limit bytes, that ends after a
// whole character.
qsizetype wholeCharacters(const QByteArray &utf8, qsizetype limit)
{
    if (utf8.size() <= limit)
        return utf8.size();
    qsizetype cut = limit;
    // Steps back over continuation bytes to the start of the cut character: "aé" is 61 C3 A9, and
    // a limit of 2 lands on A9, so only "a" is kept.
    while (cut > 0 && (quint8(utf8.at(cut)) & 0xC0) == 0x80)
        --cut;
    return cut;
}

} // namespace

WidgetTagUser::WidgetTagUser(QWidget *parent) : QWidget(parent), m_ui(new Ui::WidgetTagUser)
{
    m_ui->setupUi(this);
    m_ui->edUserTag->clear();
}

WidgetTagUser::~WidgetTagUser()
{
    delete m_ui;
}

void WidgetTagUser::setTag(QByteArrayView text, int maxLength)
{
    const qsizetype end = text.indexOf('\0');
    QString tag = QString::fromUtf8(end < 0 ? text : text.first(end));
    // 32767 is QLineEdit's default maximum length.
    maxLength = qBound(0, maxLength, 32767);
    if (tag.size() > maxLength) {
        // Cut by characters, never between the halves of a surrogate pair.
        qsizetype keep = maxLength;
        // With a limit of 3 and a high surrogate as the third character, only 2 characters are
        // kept.
        if (keep > 0 && tag.at(keep - 1).isHighSurrogate())
            --keep;
        tag.truncate(keep);
    }
    m_ui->edUserTag->setMaxLength(maxLength);
    m_ui->edUserTag->setText(tag);
}

void WidgetTagUser::getTag(char *out, std::size_t count) const
{
    if (!out || count == 0)
        return;
    const QByteArray utf8 = m_ui->edUserTag->text().toUtf8();
    // One byte is kept for the terminator, so a count of 3 allows 2 bytes of text.
    const qsizetype kept = wholeCharacters(utf8, qsizetype(qMin<std::size_t>(count - 1, std::size_t(utf8.size()))));
    std::memcpy(out, utf8.constData(), size_t(kept));
    // Bytes after the terminator keep what the buffer held before.
    out[kept] = '\0';
}

bool WidgetTagUser::showBlock(const QByteArray &block)
{
    if (!UserTagBlock::validSize(block.size()))
        return false;
    setTag(block, UserTagBlock::MaxLength);
    return true;
}

bool WidgetTagUser::storeBlock(QByteArray &block) const
{
    if (!UserTagBlock::validSize(block.size()))
        return false;
    getTag(block.data(), UserTagBlock::TextBytes);
    return true;
}

void WidgetTagUser::on_btnUserRefresh_clicked()
{
    emit onRefresh();
}

void WidgetTagUser::on_btnUserSave_clicked()
{
    emit onSave();
}
