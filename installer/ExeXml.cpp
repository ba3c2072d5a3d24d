/*
 * Reads, checks and rewrites a simulator launch list kept as XML. updateExeXml is the entry point:
 * it loads the list with readDocument (or starts from ExeXmlTemplate when there is no file and the
 * mode is an add), then looks for the add-on by the text of any Name element. On an add or a
 * remove it edits the DOM and hands it to writeDocument. writeDocument renders the tree with
 * serialise, converts line feeds to CR LF, and encodes the text in the encoding the XML
 * declaration names. The file is replaced through QSaveFile only when the whole text encodes.
 */
#include "installer/ExeXml.h"

#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QMap>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringEncoder>

namespace Installer {

// Seed for a list that does not exist yet: updateExeXml parses it into memory and appends the new
// entry, so it only reaches disk together with that entry.
const char ExeXmlTemplate[] = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                              "<SimBase.Document Type=\"Launch\" version=\"1,0\">\n"
                              "    <Descr>Launch</Descr>\n"
                              "    <Filename>exe.xml</Filename>\n"
                              "    <Disabled>False</Disabled>\n"
                              "    <Launch.ManualLoad>False</Launch.ManualLoad>\n"
                              "</SimBase.Document>";

namespace {

// Always returns false, so each failure path can be one line that also fills the optional error
// text.
bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

bool readDocument(const QString &file, QDomDocument *doc, QString *error)
{
    const QFileInfo info(file);
    if (!info.isFile())
        return fail(error, QStringLiteral("not a file"));
    // The file info's size is checked first so that an oversized file is refused before it is
    // opened.
    if (info.size() > MaxExeXmlSize)
        return fail(error, QStringLiteral("larger than %1 bytes").arg(MaxExeXmlSize));
    QFile in(file);
    QByteArray bytes;
    if (!in.open(QIODevice::ReadOnly) || !InstallerFs::readAtMost(in, MaxExeXmlSize, &bytes))
        return fail(error, QStringLiteral("cannot be read"));
    // Checked again on the bytes actually read, not only on the size the file info reported.
    if (bytes.size() > MaxExeXmlSize)
        return fail(error, QStringLiteral("larger than %1 bytes").arg(MaxExeXmlSize));
    QString message;
    int line = 0;
    if (!doc->setContent(bytes, &message, &line))
        return fail(error, QStringLiteral("not well-formed XML (line %1: %2)").arg(line).arg(message));
    return true;
}

QString declaredEncoding(const QDomDocument &doc)
{
    // Takes the value inside either quote style: encoding='windows-1252' gives "windows-1252".
    static const QRegularExpression encoding(QStringLiteral("encoding\\s*=\\s*['\"]([^'\"]+)['\"]"));
    const QDomNode first = doc.firstChild();
    if (first.isProcessingInstruction() && first.toProcessingInstruction().target() == QLatin1String("xml")) {
        const QRegularExpressionMatch match = encoding.match(first.toProcessingInstruction().data());
        if (match.hasMatch())
            return match.captured(1);
    }
    // Used when the first node is not an xml declaration or the declaration names no encoding.
    return QStringLiteral("UTF-8");
}

QString escaped(QString text, bool attribute)
{
    // The ampersand must be replaced first; otherwise the ampersands of the entities added after
    // it would be escaped a second time. A carriage return becomes a character reference because a
    // parser would turn a literal one into a line feed.
    text.replace(QLatin1Char('&'), QStringLiteral("&amp;"))
        .replace(QLatin1Char('<'), QStringLiteral("&lt;"))
        .replace(QLatin1Char('>'), QStringLiteral("&gt;"))
        .replace(QLatin1Char('\r'), QStringLiteral("&#xd;"));
    // In attribute values, XML normalisation turns a literal quote, line feed or tab into
    // something else, so these three become references too. Example: a"b gives a&quot;b.
    if (attribute)
        text.replace(QLatin1Char('"'), QStringLiteral("&quot;"))
            .replace(QLatin1Char('\n'), QStringLiteral("&#xa;"))
            .replace(QLatin1Char('\t'), QStringLiteral("&#x9;"));
    return text;
}

bool isText(const QDomNode &node) { return node.isText() || node.isCDATASection(); }

// The layout of Qt's own writer, indented by four, but with the attributes of
// an element in the order of their names: Qt keeps them in a hash, so its
// order would change from one run to the next.
void serialise(const QDomNode &node, int depth, QString &out)
{
    const QString indent(depth * 4, QLatin1Char(' '));
    // Indentation and line breaks are left out next to text siblings, so that mixed content keeps
    // exactly its own characters.
    const bool afterText = isText(node.previousSibling());
    const bool beforeText = isText(node.nextSibling());
    if (node.isElement()) {
        const QDomElement element = node.toElement();
        if (!afterText)
            out += indent;
        out += QLatin1Char('<') + element.tagName();
        const QDomNamedNodeMap attributes = element.attributes();
        QMap<QString, QString> sorted;
        for (int i = 0; i < attributes.size(); ++i)
            sorted.insert(attributes.item(i).nodeName(), attributes.item(i).nodeValue());
        for (auto it = sorted.cbegin(); it != sorted.cend(); ++it)
            out += QLatin1Char(' ') + it.key() + QStringLiteral("=\"") + escaped(it.value(), true) + QLatin1Char('"');
        // An element with any child, even a single empty text node, is written with separate open
        // and close tags. The empty CommandLine that updateExeXml adds comes out as
        // <CommandLine></CommandLine>.
        if (!element.hasChildNodes()) {
            out += QStringLiteral("/>");
        } else {
            out += QLatin1Char('>');
            if (!isText(element.firstChild()))
                out += QLatin1Char('\n');
            for (QDomNode child = element.firstChild(); !child.isNull(); child = child.nextSibling())
                serialise(child, depth + 1, out);
            if (!isText(element.lastChild()))
                out += indent;
            out += QStringLiteral("</") + element.tagName() + QLatin1Char('>');
        }
        if (!beforeText)
            out += QLatin1Char('\n');
    } else if (node.isCDATASection()) {
        // A "]]>" inside the data would end the section early, so it is split across two CDATA
        // sections.
        out += QStringLiteral("<![CDATA[") + node.nodeValue().replace(QStringLiteral("]]>"), QStringLiteral("]]]]><![CDATA[>"))
               + QStringLiteral("]]>");
    } else if (node.isText()) {
        out += escaped(node.nodeValue(), false);
    } else if (node.isComment()) {
        if (!afterText)
            out += indent;
        QString text = node.nodeValue();
        // A comment may not end in a hyphen, since that would form "--->", so a space is added
        // first.
        if (text.endsWith(QLatin1Char('-')))
            text += QLatin1Char(' ');
        out += QStringLiteral("<!--") + text + QStringLiteral("-->");
        if (!beforeText)
            out += QLatin1Char('\n');
    } else if (node.isProcessingInstruction()) {
        const QDomProcessingInstruction instruction = node.toProcessingInstruction();
        out += QStringLiteral("<?") + instruction.target() + QLatin1Char(' ') + instruction.data() + QStringLiteral("?>\n");
    } else if (node.isEntityReference()) {
        out += QLatin1Char('&') + node.nodeName() + QLatin1Char(';');
    } else if (node.isDocumentType()) {
        const QDomDocumentType type = node.toDocumentType();
        out += QStringLiteral("<!DOCTYPE ") + type.name();
        if (!type.publicId().isEmpty())
            out += QStringLiteral(" PUBLIC \"") + type.publicId() + QStringLiteral("\" \"") + type.systemId() + QLatin1Char('"');
        else if (!type.systemId().isEmpty())
            out += QStringLiteral(" SYSTEM \"") + type.systemId() + QLatin1Char('"');
        if (!type.internalSubset().isEmpty())
            out += QStringLiteral(" [") + type.internalSubset() + QLatin1Char(']');
        out += QStringLiteral(">\n");
    }
}

// The whole document, indented by four, in the encoding its declaration names.
bool writeDocument(const QString &file, const QDomDocument &doc, QString *error)
{
    QString text;
    for (QDomNode node = doc.firstChild(); !node.isNull(); node = node.nextSibling())
        serialise(node, 0, text);
    // A Windows text file: every line feed on disk is CR LF.
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    const QString encodingName = declaredEncoding(doc);
    QStringEncoder encoder(encodingName.toLatin1().constData());
    // An encoding name that Qt does not know fails the whole write rather than falling back to
    // another encoding.
    if (!encoder.isValid())
        return fail(error, QStringLiteral("encoding %1 is not supported").arg(encodingName));
    const QByteArray bytes = encoder.encode(text);
    // Characters that the named encoding cannot hold fail the write instead of being stored as
    // replacements.
    if (encoder.hasError())
        return fail(error, QStringLiteral("text cannot be written in %1").arg(encodingName));
    QSaveFile out(file);
    // The original file is replaced only by commit, so any failure up to this point leaves it as
    // it was.
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        return fail(error, QStringLiteral("cannot be written"));
    return true;
}

QDomElement textElement(QDomDocument &doc, const QString &name, const QString &text)
{
    QDomElement element = doc.createElement(name);
    element.appendChild(doc.createTextNode(text));
    return element;
}

// Matches a Name element anywhere in the document whose exact text equals the add-on name, not
// only one inside a Launch.Addon.
bool namesAddon(const QDomDocument &doc, const QString &addonName)
{
    const QDomNodeList names = doc.elementsByTagName(QStringLiteral("Name"));
    for (int i = 0; i < names.size(); ++i)
        if (names.item(i).toElement().text() == addonName)
            return true;
    return false;
}

} // namespace

bool updateExeXml(const QString &file, const QString &addonName, const QString &programPath, int mode,
                  QString *error)
{
    if (error)
        error->clear();
    if (mode != ExeXmlCheck && mode != ExeXmlAdd && mode != ExeXmlRemove)
        return false;

    // A missing list is started from the template, in memory: it reaches the
    // disk only with the entry, so a failure leaves no file behind.
    QDomDocument doc;
    // A dangling symbolic link does not count as missing: it goes on to readDocument, which
    // refuses it as not a file rather than creating a file in its place.
    if (!QFileInfo(file).exists() && !QFileInfo(file).isSymLink()) {
        if (mode != ExeXmlAdd)
            return false;
        doc.setContent(QByteArray(ExeXmlTemplate));
    } else if (!readDocument(file, &doc, error)) {
        return false;
    }

    const bool found = namesAddon(doc, addonName);
    if (mode == ExeXmlCheck)
        return found;

    if (mode == ExeXmlAdd) {
        // An add-on that is already listed counts as a success and the file is not rewritten.
        if (found)
            return true;
        QDomElement addon = doc.createElement(QStringLiteral("Launch.Addon"));
        addon.appendChild(textElement(doc, QStringLiteral("Disabled"), QStringLiteral("False")));
        addon.appendChild(textElement(doc, QStringLiteral("ManualLoad"), QStringLiteral("False")));
        addon.appendChild(textElement(doc, QStringLiteral("Name"), addonName));
        addon.appendChild(textElement(doc, QStringLiteral("Path"), programPath));
        addon.appendChild(textElement(doc, QStringLiteral("CommandLine"), QString()));
        addon.appendChild(textElement(doc, QStringLiteral("NewConsole"), QStringLiteral("False")));
        // The new entry is appended as the last child of the root element, after any entries
        // already there.
        doc.documentElement().appendChild(addon);
        return writeDocument(file, doc, error);
    }

    // Remove mode on a list without the name fails without writing.
    if (!found)
        return false;
    const QDomNodeList listed = doc.elementsByTagName(QStringLiteral("Launch.Addon"));
    QList<QDomElement> addons;
    // Copied out first because a DOM node list is live: removing nodes while walking it would
    // shift its indexes.
    for (int i = 0; i < listed.size(); ++i)
        addons << listed.item(i).toElement();
    bool removed = false;
    // Every Launch.Addon whose first Name matches is removed, so duplicates go too. Walking
    // backwards removes inner matches before the outer ones that contain them.
    for (auto it = addons.crbegin(); it != addons.crend(); ++it) {
        const QDomNodeList names = it->elementsByTagName(QStringLiteral("Name"));
        if (!names.isEmpty() && names.item(0).toElement().text() == addonName) {
            it->parentNode().removeChild(*it);
            removed = true;
        }
    }
    // namesAddon looks at any Name element, so found can be true while no Launch.Addon matched. In
    // that case nothing is written and false is returned.
    return removed && writeDocument(file, doc, error);
}

} // namespace Installer
