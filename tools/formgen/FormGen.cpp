// Turns a form table (JSON) into a Qt Designer form (.ui) for uic.
//
// The table:
//   { "class": form class, "widget": root widget class, "properties": {...},
//     "name": the root widget's object name, when it is not the form class
//       (a form class in a namespace, "Installer::FrmPrincipal"),
//     "custom": [[class, base class, header], ...],
//     "objects": [[name, class, parent, place, {properties}, {repeat}], ...] }
// An object whose parent is a widget and whose class is a layout is that
// widget's layout; an object whose parent is a layout is one of its items, at
// "row,column[,rowSpan,columnSpan]" in a grid, in table order in a box; the
// children of a QTabWidget are its pages ("title" gives the caption); any other
// child of a widget is placed by its geometry. The parent "" is the root widget.
// Class "Spacer" is a spacer item.
//
// Repeated objects: an optional sixth member {"count": N, "first": F} makes N
// objects of the row, numbered F, F+1 ... (F defaults to 1); the number goes
// into the name's printf field ("edEthLocalIp%02d") and into a "%d" of the
// place ("%d,0" puts them in rows F, F+1 ... of a grid), in table order.
//
// Rows from a pattern: a sixth member {"each": [["B", 1, 14], ["P", 1, 8]]}
// repeats the row for every value of each counter (the first counter
// outermost); "{expression}" or "{expression:02}" (zero-padded to 2) in its
// name, parent, place and text properties is replaced by the value of an
// integer expression of the counters with + - * / % and parentheses, and
// "list[expression]" picks the text at that index (from 0) of the table's
// "lists": {"list": [texts]}.
//
// Properties by name prefix: "byPrefix": [[class, prefix, {properties}], ...]
// gives every object of that class whose name starts with the prefix those
// properties (later entries over earlier ones, the row's own over all).
//
// Property values: numbers and booleans as they are; texts as strings unless
// they start with one of "enum:", "set:", "icon:", "size:W,H", "rect:X,Y,W,H",
// "font:Family[,Points[,bold]]" (an empty family keeps the parent's), "sizepolicy:Horizontal,Vertical",
// "pixmap:path" (a picture, ":/..." for an embedded one) or "string:".
// "text:NAME" is the table's "texts": {NAME: [lines]}, each line ended by a
// line break (a long style sheet several objects share, written once).
// "margins" on a layout sets its four margins. A key starting with "@" is an
// attribute of the object in its parent ("@toolBarArea": "enum:TopToolBarArea").
// "palette": {"active": {"WindowText": "255,0,0"}, "inactive": ..., "disabled": ...}.
// "items": [texts] are a combo box's or list's items.
//
// Main windows: a QAction object (parent "") is one of the form's actions; a
// QMenu's or QToolBar's "actions": [names] are its entries, "-" a separator; a
// QMenuBar lists its QMenu children in table order.

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>
#include <QXmlStreamWriter>

#include <cstdio>

namespace {

struct Object
{
    QString name;
    QString className;
    QString parent;
    QString place;
    QJsonObject properties;
};

// Expands the rows made from a pattern ("each") into plain rows.
class PatternRows
{
public:
    PatternRows(const QJsonObject &lists, bool &ok) : m_lists(lists), m_ok(ok) {}

    QJsonArray expand(const QJsonArray &rows)
    {
        QJsonArray out;
        for (const QJsonValue &row : rows) {
            const QJsonArray a = row.toArray();
            const QJsonArray each = a.at(5).toObject().value("each").toArray();
            if (each.isEmpty())
                out.append(a);
            else
                expandRow(a, each, 0, out);
        }
        return out;
    }

private:
    void expandRow(const QJsonArray &row, const QJsonArray &each, int depth, QJsonArray &out)
    {
        if (depth == each.size()) {
            QJsonArray plain;
            for (int i = 0; i < 4; ++i)
                plain.append(substitute(row.at(i).toString()));
            QJsonObject properties = row.at(4).toObject();
            for (auto it = properties.begin(); it != properties.end(); ++it)
                if (it.value().isString())
                    it.value() = substitute(it.value().toString());
            plain.append(properties);
            out.append(plain);
            return;
        }
        const QJsonArray counter = each.at(depth).toArray();
        const QString name = counter.at(0).toString();
        for (int n = counter.at(1).toInt(); n <= counter.at(2).toInt(); ++n) {
            m_values.insert(name, n);
            expandRow(row, each, depth + 1, out);
        }
        m_values.remove(name);
    }

    QString substitute(const QString &text)
    {
        static const QRegularExpression field(QStringLiteral("\\{([^{}:]+)(?::([0-9]+))?\\}"));
        QString result;
        qsizetype last = 0;
        for (auto it = field.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            result += text.mid(last, m.capturedStart() - last);
            m_text = m.captured(1);
            m_pos = 0;
            const QString value = term();
            skipBlanks();
            if (m_pos != m_text.size())
                fail("cannot read {" + m_text + "}");
            const int width = m.captured(2).toInt();
            bool isNumber = false;
            const int number = value.toInt(&isNumber);
            result += isNumber && width > 0 ? QString("%1").arg(number, width, 10, QChar('0')) : value;
            last = m.capturedEnd();
        }
        return result + text.mid(last);
    }

    void fail(const QString &text)
    {
        std::fprintf(stderr, "formgen: %s\n", qUtf8Printable(text));
        m_ok = false;
    }

    void skipBlanks()
    {
        while (m_pos < m_text.size() && m_text.at(m_pos) == ' ')
            ++m_pos;
    }

    bool take(QChar c)
    {
        skipBlanks();
        if (m_pos < m_text.size() && m_text.at(m_pos) == c) {
            ++m_pos;
            return true;
        }
        return false;
    }

    // term := product (("+" | "-") product)*; a lone list pick is a text.
    QString term()
    {
        const QString first = product();
        bool isNumber = false;
        int value = first.toInt(&isNumber);
        for (;;) {
            if (take('+'))
                value += product().toInt();
            else if (take('-'))
                value -= product().toInt();
            else
                return isNumber ? QString::number(value) : first;
            isNumber = true;
        }
    }

    QString product()
    {
        const QString first = factor();
        bool isNumber = false;
        int value = first.toInt(&isNumber);
        for (;;) {
            const bool times = take('*'), divide = !times && take('/'), rest = !times && !divide && take('%');
            if (!times && !divide && !rest)
                return isNumber ? QString::number(value) : first;
            const int right = factor().toInt();
            if ((divide || rest) && right == 0) {
                fail("division by zero in {" + m_text + "}");
                return QString::number(0);
            }
            value = times ? value * right : divide ? value / right : value % right;
            isNumber = true;
        }
    }

    QString factor()
    {
        if (take('(')) {
            const QString value = term();
            if (!take(')'))
                fail("missing ) in {" + m_text + "}");
            return value;
        }
        skipBlanks();
        const qsizetype start = m_pos;
        while (m_pos < m_text.size() && (m_text.at(m_pos).isLetterOrNumber() || m_text.at(m_pos) == '_'))
            ++m_pos;
        const QString word = m_text.mid(start, m_pos - start);
        if (word.isEmpty()) {
            fail("cannot read {" + m_text + "}");
            m_pos = m_text.size();
            return QString::number(0);
        }
        if (word.at(0).isDigit())
            return word;
        if (take('[')) {
            const int index = term().toInt();
            if (!take(']'))
                fail("missing ] in {" + m_text + "}");
            const QJsonArray list = m_lists.value(word).toArray();
            if (index < 0 || index >= list.size())
                fail(QStringLiteral("%1[%2] is outside the list").arg(word).arg(index));
            return list.at(index).toString();
        }
        if (!m_values.contains(word))
            fail("unknown counter " + word + " in {" + m_text + "}");
        return QString::number(m_values.value(word));
    }

    const QJsonObject m_lists;
    bool &m_ok;
    QHash<QString, int> m_values;
    QString m_text;
    qsizetype m_pos = 0;
};

class FormWriter
{
public:
    FormWriter(const QJsonObject &table, QXmlStreamWriter &xml) : m_table(table), m_xml(xml)
    {
        for (const QJsonValue &row :
             PatternRows(table.value("lists").toObject(), m_ok).expand(table.value("objects").toArray()))
            appendRow(row.toArray());
        const QString root = rootName();
        for (Object &o : m_objects) {
            if (o.parent.isEmpty())
                o.parent = root;
            applyPrefixes(o);
        }
    }

    bool write()
    {
        m_xml.writeStartDocument();
        m_xml.writeStartElement("ui");
        m_xml.writeAttribute("version", "4.0");
        m_xml.writeTextElement("class", m_table.value("class").toString());
        writeWidget({rootName(), m_table.value("widget").toString(), QString(), QString(),
                     m_table.value("properties").toObject()});
        writeCustomWidgets();
        m_xml.writeEmptyElement("resources");
        m_xml.writeEmptyElement("connections");
        m_xml.writeEndElement();
        m_xml.writeEndDocument();
        return m_ok;
    }

private:
    void appendRow(const QJsonArray &a)
    {
        const QString name = a.at(0).toString();
        const QString place = a.at(3).toString();
        if (a.size() < 6) {
            m_objects.append({name, a.at(1).toString(), a.at(2).toString(), place, a.at(4).toObject()});
            return;
        }
        const QJsonObject repeat = a.at(5).toObject();
        const int count = repeat.value("count").toInt(-1);
        const int first = repeat.value("first").toInt(1);
        static const QRegularExpression field(QStringLiteral("%0?[0-9]*d"));
        if (count < 1 || !name.contains(field))
            fail(name + ": a repeated object needs a count and a number field in its name");
        for (int n = first; n < first + count; ++n)
            m_objects.append({QString::asprintf(qPrintable(name), n), a.at(1).toString(), a.at(2).toString(),
                              place.contains(field) ? QString::asprintf(qPrintable(place), n) : place,
                              a.at(4).toObject()});
    }

    void applyPrefixes(Object &o) const
    {
        QJsonObject merged;
        for (const QJsonValue &entry : m_table.value("byPrefix").toArray()) {
            const QJsonArray a = entry.toArray();
            if (a.at(0).toString() != o.className || !o.name.startsWith(a.at(1).toString()))
                continue;
            const QJsonObject properties = a.at(2).toObject();
            for (auto it = properties.begin(); it != properties.end(); ++it)
                merged.insert(it.key(), it.value());
        }
        for (auto it = o.properties.begin(); it != o.properties.end(); ++it)
            merged.insert(it.key(), it.value());
        o.properties = merged;
    }

    QString rootName() const { return m_table.value("name").toString(m_table.value("class").toString()); }

    static bool isLayout(const QString &className)
    {
        return className == "QGridLayout" || className == "QHBoxLayout" || className == "QVBoxLayout"
            || className == "QFormLayout";
    }

    const Object *find(const QString &name) const
    {
        for (const Object &o : m_objects)
            if (o.name == name)
                return &o;
        return nullptr;
    }

    QList<const Object *> childrenOf(const QString &name) const
    {
        QList<const Object *> children;
        for (const Object &o : m_objects)
            if (o.parent == name)
                children.append(&o);
        return children;
    }

    void fail(const QString &text)
    {
        std::fprintf(stderr, "formgen: %s\n", qUtf8Printable(text));
        m_ok = false;
    }

    void writeValue(const QJsonValue &value)
    {
        if (value.isBool()) {
            m_xml.writeTextElement("bool", value.toBool() ? "true" : "false");
            return;
        }
        if (value.isDouble()) {
            const double d = value.toDouble();
            if (d == double(qint64(d)))
                m_xml.writeTextElement("number", QString::number(qint64(d)));
            else
                m_xml.writeTextElement("double", QString::number(d, 'g', 15));
            return;
        }
        const QString text = value.toString();
        const qsizetype colon = text.indexOf(':');
        const QString kind = colon > 0 ? text.left(colon) : QString();
        const QString rest = text.mid(colon + 1);
        const QStringList parts = rest.split(',');
        if (kind == "enum" || kind == "set") {
            m_xml.writeTextElement(kind, rest);
        } else if (kind == "text") {
            const QJsonValue named = m_table.value("texts").toObject().value(rest);
            if (!named.isArray())
                fail("no text " + rest + " in the table's texts");
            QString joined;
            for (const QJsonValue &line : named.toArray())
                joined += line.toString() + '\n';
            m_xml.writeTextElement("string", joined);
        } else if (kind == "icon") {
            m_xml.writeStartElement("iconset");
            m_xml.writeTextElement("normaloff", rest);
            m_xml.writeCharacters(rest);
            m_xml.writeEndElement();
        } else if (kind == "size" && parts.size() == 2) {
            m_xml.writeStartElement("size");
            m_xml.writeTextElement("width", parts.at(0));
            m_xml.writeTextElement("height", parts.at(1));
            m_xml.writeEndElement();
        } else if (kind == "rect" && parts.size() == 4) {
            m_xml.writeStartElement("rect");
            const char *names[] = {"x", "y", "width", "height"};
            for (int i = 0; i < 4; ++i)
                m_xml.writeTextElement(names[i], parts.at(i));
            m_xml.writeEndElement();
        } else if (kind == "font") {
            m_xml.writeStartElement("font");
            if (!parts.at(0).isEmpty())
                m_xml.writeTextElement("family", parts.at(0));
            if (parts.size() > 1)
                m_xml.writeTextElement("pointsize", parts.at(1));
            if (parts.size() > 2 && parts.at(2) == "bold")
                m_xml.writeTextElement("bold", "true");
            m_xml.writeEndElement();
        } else if (kind == "pixmap") {
            m_xml.writeTextElement("pixmap", rest);
        } else if (kind == "sizepolicy" && parts.size() == 2) {
            m_xml.writeStartElement("sizepolicy");
            m_xml.writeAttribute("hsizetype", parts.at(0));
            m_xml.writeAttribute("vsizetype", parts.at(1));
            m_xml.writeTextElement("horstretch", "0");
            m_xml.writeTextElement("verstretch", "0");
            m_xml.writeEndElement();
        } else {
            m_xml.writeTextElement("string", kind == "string" ? rest : text);
        }
    }

    void writeProperty(const QString &name, const QJsonValue &value, const char *element = "property")
    {
        m_xml.writeStartElement(element);
        m_xml.writeAttribute("name", name);
        writeValue(value);
        m_xml.writeEndElement();
    }

    void writeProperties(const Object &o, bool isPage)
    {
        for (auto it = o.properties.begin(); it != o.properties.end(); ++it) {
            if (it.key() == "margins") {
                for (const char *side : {"leftMargin", "topMargin", "rightMargin", "bottomMargin"})
                    writeProperty(side, it.value());
            } else if (isPage && it.key() == "title") {
                writeProperty(it.key(), it.value(), "attribute");
            } else if (it.key().startsWith('@')) {
                writeProperty(it.key().mid(1), it.value(), "attribute");
            } else if (it.key() == "palette") {
                writePalette(o, it.value().toObject());
            } else if (it.key() != "items" && it.key() != "actions") {
                writeProperty(it.key(), it.value());
            }
        }
        for (const QJsonValue &item : o.properties.value("items").toArray()) {
            m_xml.writeStartElement("item");
            writeProperty("text", item);
            m_xml.writeEndElement();
        }
    }

    void writePalette(const Object &o, const QJsonObject &groups)
    {
        m_xml.writeStartElement("property");
        m_xml.writeAttribute("name", "palette");
        m_xml.writeStartElement("palette");
        for (const char *group : {"active", "inactive", "disabled"}) {
            m_xml.writeStartElement(group);
            const QJsonObject roles = groups.value(group).toObject();
            for (auto role = roles.begin(); role != roles.end(); ++role) {
                const QStringList rgb = role.value().toString().split(',');
                if (rgb.size() != 3)
                    fail(o.name + ": a palette colour is \"r,g,b\"");
                m_xml.writeStartElement("colorrole");
                m_xml.writeAttribute("role", role.key());
                m_xml.writeStartElement("brush");
                m_xml.writeAttribute("brushstyle", "SolidPattern");
                m_xml.writeStartElement("color");
                m_xml.writeAttribute("alpha", "255");
                const char *names[] = {"red", "green", "blue"};
                for (int i = 0; i < 3 && i < rgb.size(); ++i)
                    m_xml.writeTextElement(names[i], rgb.at(i).trimmed());
                m_xml.writeEndElement();
                m_xml.writeEndElement();
                m_xml.writeEndElement();
            }
            m_xml.writeEndElement();
        }
        for (auto group = groups.begin(); group != groups.end(); ++group)
            if (group.key() != "active" && group.key() != "inactive" && group.key() != "disabled")
                fail(o.name + ": unknown palette group " + group.key());
        m_xml.writeEndElement();
        m_xml.writeEndElement();
    }

    void writeAddAction(const QString &name)
    {
        m_xml.writeEmptyElement("addaction");
        m_xml.writeAttribute("name", name == "-" ? QStringLiteral("separator") : name);
    }

    void writeAction(const Object &o)
    {
        m_xml.writeStartElement("action");
        m_xml.writeAttribute("name", o.name);
        writeProperties(o, false);
        m_xml.writeEndElement();
    }

    void writeWidget(const Object &o)
    {
        const Object *parent = find(o.parent);
        const bool isPage = parent && parent->className == "QTabWidget";
        m_xml.writeStartElement("widget");
        m_xml.writeAttribute("class", o.className);
        m_xml.writeAttribute("name", o.name);
        writeProperties(o, isPage);
        bool hasLayout = false;
        for (const Object *child : childrenOf(o.name)) {
            if (isLayout(child->className)) {
                if (hasLayout)
                    fail(o.name + " has two layouts");
                hasLayout = true;
                writeLayout(*child);
            } else if (child->className == "Spacer") {
                fail(child->name + ": a spacer belongs in a layout");
            } else if (child->className == "QAction") {
                writeAction(*child);
            } else {
                writeWidget(*child);
            }
        }
        for (const QJsonValue &action : o.properties.value("actions").toArray())
            writeAddAction(action.toString());
        if (o.className == "QMenuBar")
            for (const Object *child : childrenOf(o.name))
                writeAddAction(child->name);
        m_xml.writeEndElement();
    }

    void writeSpacer(const Object &o)
    {
        m_xml.writeStartElement("spacer");
        m_xml.writeAttribute("name", o.name);
        writeProperties(o, false);
        m_xml.writeEndElement();
    }

    void writeLayout(const Object &o)
    {
        m_xml.writeStartElement("layout");
        m_xml.writeAttribute("class", o.className);
        m_xml.writeAttribute("name", o.name);
        writeProperties(o, false);
        const bool grid = o.className == "QGridLayout";
        for (const Object *child : childrenOf(o.name)) {
            m_xml.writeStartElement("item");
            if (grid) {
                const QStringList place = child->place.split(',');
                if (place.size() != 2 && place.size() != 4)
                    fail(child->name + ": a grid item needs row,column[,rowSpan,columnSpan]");
                const char *names[] = {"row", "column", "rowspan", "colspan"};
                for (int i = 0; i < place.size() && i < 4; ++i)
                    m_xml.writeAttribute(names[i], place.at(i).trimmed());
            }
            if (isLayout(child->className))
                writeLayout(*child);
            else if (child->className == "Spacer")
                writeSpacer(*child);
            else if (child->className == "QAction")
                fail(child->name + ": an action belongs to the form");
            else
                writeWidget(*child);
            m_xml.writeEndElement();
        }
        m_xml.writeEndElement();
    }

    void writeCustomWidgets()
    {
        const QJsonArray custom = m_table.value("custom").toArray();
        if (custom.isEmpty())
            return;
        m_xml.writeStartElement("customwidgets");
        for (const QJsonValue &entry : custom) {
            const QJsonArray a = entry.toArray();
            m_xml.writeStartElement("customwidget");
            m_xml.writeTextElement("class", a.at(0).toString());
            m_xml.writeTextElement("extends", a.at(1).toString());
            m_xml.writeTextElement("header", a.at(2).toString());
            m_xml.writeEndElement();
        }
        m_xml.writeEndElement();
    }

    const QJsonObject &m_table;
    QXmlStreamWriter &m_xml;
    QList<Object> m_objects;
    bool m_ok = true;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: formgen TABLE.json OUTPUT.ui\n");
        return 2;
    }
    QFile in(args.at(1));
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "formgen: cannot read %s\n", qUtf8Printable(args.at(1)));
        return 1;
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(in.readAll(), &error);
    if (!doc.isObject()) {
        std::fprintf(stderr, "formgen: %s: %s at %d\n", qUtf8Printable(args.at(1)), qUtf8Printable(error.errorString()),
                     error.offset);
        return 1;
    }
    QSaveFile out(args.at(2));
    if (!out.open(QIODevice::WriteOnly))
        return 1;
    QXmlStreamWriter xml(&out);
    xml.setAutoFormatting(true);
    const QJsonObject table = doc.object();
    if (!FormWriter(table, xml).write())
        return 1;
    return out.commit() ? 0 : 1;
}
