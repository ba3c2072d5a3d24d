#include "installer/ExeXml.h"

#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringEncoder>

namespace Installer {

const char ExeXmlTemplate[] = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                              "<SimBase.Document Type=\"Launch\" version=\"1,0\">\n"
                              "    <Descr>Launch</Descr>\n"
                              "    <Filename>exe.xml</Filename>\n"
                              "    <Disabled>False</Disabled>\n"
                              "    <Launch.ManualLoad>False</Launch.ManualLoad>\n"
                              "</SimBase.Document>";

namespace {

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
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return fail(error, QStringLiteral("cannot be read"));
    const QByteArray bytes = in.read(MaxExeXmlSize + 1);
    if (in.error() != QFileDevice::NoError)
        return fail(error, QStringLiteral("cannot be read"));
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
    static const QRegularExpression encoding(QStringLiteral("encoding\\s*=\\s*['\"]([^'\"]+)['\"]"));
    const QDomNode first = doc.firstChild();
    if (first.isProcessingInstruction() && first.toProcessingInstruction().target() == QLatin1String("xml")) {
        const QRegularExpressionMatch match = encoding.match(first.toProcessingInstruction().data());
        if (match.hasMatch())
            return match.captured(1);
    }
    return QStringLiteral("UTF-8");
}

// The whole document, indented by four, in the encoding its declaration names.
bool writeDocument(const QString &file, const QDomDocument &doc, QString *error)
{
    // A Windows text file: every line feed on disk is CR LF.
    QString text = doc.toString(4);
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    const QString encodingName = declaredEncoding(doc);
    QStringEncoder encoder(encodingName.toLatin1().constData());
    if (!encoder.isValid())
        return fail(error, QStringLiteral("encoding %1 is not supported").arg(encodingName));
    const QByteArray bytes = encoder.encode(text);
    if (encoder.hasError())
        return fail(error, QStringLiteral("text cannot be written in %1").arg(encodingName));
    QSaveFile out(file);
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
        if (found)
            return true;
        QDomElement addon = doc.createElement(QStringLiteral("Launch.Addon"));
        addon.appendChild(textElement(doc, QStringLiteral("Disabled"), QStringLiteral("False")));
        addon.appendChild(textElement(doc, QStringLiteral("ManualLoad"), QStringLiteral("False")));
        addon.appendChild(textElement(doc, QStringLiteral("Name"), addonName));
        addon.appendChild(textElement(doc, QStringLiteral("Path"), programPath));
        addon.appendChild(textElement(doc, QStringLiteral("CommandLine"), QString()));
        addon.appendChild(textElement(doc, QStringLiteral("NewConsole"), QStringLiteral("False")));
        doc.documentElement().appendChild(addon);
        return writeDocument(file, doc, error);
    }

    if (!found)
        return false;
    const QDomNodeList listed = doc.elementsByTagName(QStringLiteral("Launch.Addon"));
    QList<QDomElement> addons;
    for (int i = 0; i < listed.size(); ++i)
        addons << listed.item(i).toElement();
    bool removed = false;
    for (auto it = addons.crbegin(); it != addons.crend(); ++it) {
        const QDomNodeList names = it->elementsByTagName(QStringLiteral("Name"));
        if (!names.isEmpty() && names.item(0).toElement().text() == addonName) {
            it->parentNode().removeChild(*it);
            removed = true;
        }
    }
    return removed && writeDocument(file, doc, error);
}

} // namespace Installer
