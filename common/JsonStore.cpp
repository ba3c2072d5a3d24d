/*
 * Keeps named texts as a JSON object in memory and moves that object to and from one file; each
 * text sits in an entry object with a value member and a signature member. In encoded mode,
 * setValue stores the text's UTF-8 as hex along with an MD5 digest taken over the text between two
 * fixed markers. entryText accepts such an entry only when the hex decodes and the digest,
 * recomputed from the decoded text, matches. Otherwise the text is stored as given, with a fixed
 * constant signature that entryText requires. getValue, firstBadKey and exportValue all read
 * through entryText, and save writes through QSaveFile after moveAsideIfBad.
 */
#include "common/JsonStore.h"

#include "common/FileAside.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSaveFile>

namespace {

const QString valueMember = QStringLiteral("value");
const QString signatureMember = QStringLiteral("signature");
const QString plainSignature = QStringLiteral("00000000000000000000000000000000");
const QByteArray openingMarker = QByteArrayLiteral("<velmora-text>");
const QByteArray closingMarker = QByteArrayLiteral("</velmora-text>");

// Empty (or blank) files hold nothing and count as an empty object.
bool parseObject(const QByteArray &bytes, QJsonObject *object, QString *error)
{
    // Blank counts as empty, so a zero-length file loads, and save keeps it instead of moving it
    // aside.
    if (bytes.trimmed().isEmpty()) {
        *object = QJsonObject();
        return true;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    // The offset is counted in bytes from the start of the file.
    if (parseError.error != QJsonParseError::NoError) {
        *error = QStringLiteral("not JSON (%1 at offset %2)").arg(parseError.errorString()).arg(parseError.offset);
        return false;
    }
    if (!document.isObject()) {
        *error = QStringLiteral("the JSON root is not an object");
        return false;
    }
    *object = document.object();
    return true;
}

bool isHex(const QString &text)
{
    for (const QChar c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return false;
    }
    // Every two hex digits make one byte, so an odd count is refused too.
    return text.size() % 2 == 0;
}

} // namespace

QString JsonStore::signatureOf(const QString &text)
{
    // The digest covers the markers around the text, so it differs from a plain MD5 of the text
    // alone.
    QCryptographicHash hash(QCryptographicHash::Md5);
    hash.addData(openingMarker);
    hash.addData(text.toUtf8());
    hash.addData(closingMarker);
    return QString::fromLatin1(hash.result().toHex());
}

bool JsonStore::load()
{
    m_error.clear();
    QFile file(fileName);
    // An empty name or a missing file leaves the entries as they were.
    if (fileName.isEmpty() || !file.exists()) {
        m_error = QStringLiteral("file not found");
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        m_error = file.errorString();
        return false;
    }
    QJsonObject object;
    if (!parseObject(file.readAll(), &object, &m_error))
        return false;
    // Entries are replaced only after a full parse, so a failed load keeps what memory held.
    m_entries = object;
    return true;
}

bool JsonStore::moveAsideIfBad()
{
    QFile file(fileName);
    // No file means nothing to keep; QSaveFile will create it.
    if (!file.exists())
        return true;
    // A folder at the path is refused instead of being renamed aside.
    if (QFileInfo(fileName).isDir()) {
        m_error = QStringLiteral("a folder stands in the file's place");
        return false;
    }
    QJsonObject object;
    QString reason;
    // A file that opens and parses is left for QSaveFile to replace. One that does not is renamed,
    // and the reason is used only in the error text if the rename fails.
    if (file.open(QIODevice::ReadOnly)) {
        if (parseObject(file.readAll(), &object, &reason))
            return true;
        // Closed before the rename, so no handle of this object is open on the file while it
        // moves.
        file.close();
    } else {
        reason = file.errorString();
    }

    const QString target = moveFileAside(fileName);
    if (target.isEmpty()) {
        m_error = QStringLiteral("cannot move the unreadable file aside (%1)").arg(reason);
        return false;
    }
    m_movedAside = target;
    return true;
}

bool JsonStore::save()
{
    m_error.clear();
    // Cleared first, so movedAside() reports only this save.
    m_movedAside.clear();
    if (fileName.isEmpty()) {
        m_error = QStringLiteral("no file name");
        return false;
    }
    if (!moveAsideIfBad())
        return false;
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        m_error = file.errorString();
        return false;
    }
    // Qt's commit does not see a failed flush of its buffer (it would replace
    // the file with a cut one and report success): the flush is checked first.
    const QByteArray content = QJsonDocument(m_entries).toJson(QJsonDocument::Indented);
    if (file.write(content) != content.size() || !file.flush() || !file.commit()) {
        m_error = file.errorString();
        return false;
    }
    return true;
}

void JsonStore::setValue(const QString &key, const QString &text)
{
    QJsonObject entry;
    // The mode is read on each call, so flipping encoded later makes existing entries fail the
    // check in entryText.
    if (encoded) {
        // "Hi" is stored as the value "4869".
        entry.insert(valueMember, QString::fromLatin1(text.toUtf8().toHex()));
        entry.insert(signatureMember, signatureOf(text));
    } else {
        entry.insert(valueMember, text);
        entry.insert(signatureMember, plainSignature);
    }
    m_entries.insert(key, entry);
}

bool JsonStore::entryText(const QJsonValue &entryValue, QString *text) const
{
    if (!entryValue.isObject())
        return false;
    const QJsonObject entry = entryValue.toObject();
    const QJsonValue value = entry.value(valueMember);
    const QJsonValue signature = entry.value(signatureMember);
    if (!value.isString() || !signature.isString())
        return false;

    // Plain mode accepts only the constant signature, so an encoded entry reads as empty here.
    if (!encoded) {
        if (signature.toString() != plainSignature)
            return false;
        *text = value.toString();
        return true;
    }

    const QString hex = value.toString();
    if (!isHex(hex))
        return false;
    QByteArray bytes = QByteArray::fromHex(hex.toLatin1());
    // Bytes from the first zero on are dropped, and the signature is then recomputed over what
    // remains.
    const qsizetype nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    *text = QString::fromUtf8(bytes);
    return signatureOf(*text) == signature.toString();
}

QString JsonStore::getValue(const QString &key) const
{
    QString text;
    // A missing key gives an undefined value, which entryText refuses, so it reads as empty too.
    return entryText(m_entries.value(key), &text) ? text : QString();
}

QString JsonStore::firstBadKey() const
{
    QString text;
    // QJsonObject iterates its keys in sorted order, the same order keys() returns.
    for (auto it = m_entries.constBegin(); it != m_entries.constEnd(); ++it) {
        if (!entryText(it.value(), &text))
            return it.key();
    }
    return QString();
}

void JsonStore::remove(const QString &key)
{
    // A member of another type stays in place, so it survives the next save and firstBadKey keeps
    // naming it.
    if (m_entries.value(key).isObject())
        m_entries.remove(key);
}

QStringList JsonStore::keys() const { return m_entries.keys(); }

bool JsonStore::exportValue(const QString &key, const QString &filePath) const
{
    m_error.clear();
    const QString text = getValue(key);
    // An entry that fails its check reads as empty, so it is never exported.
    if (text.isEmpty() || filePath.isEmpty()) {
        m_error = QStringLiteral("nothing to export");
        return false;
    }
    // QSaveFile leaves an existing target untouched unless commit succeeds.
    QSaveFile file(filePath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        m_error = file.errorString();
        return false;
    }
    const QByteArray content = text.toUtf8();
    // The flush is checked for the same reason as in save.
    if (file.write(content) != content.size() || !file.flush() || !file.commit()) {
        m_error = file.errorString();
        return false;
    }
    return true;
}
