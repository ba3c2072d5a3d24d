// Turns a form table into a Qt Designer .ui file for uic.
//
//   veformgen TABLE.form OUT.ui
//
// The table holds one object a line, columns separated by "|":
//   name | class | parent | place | properties
// - parent: the object's widget or layout; empty for the form itself (first line).
// - place: "row,column[,rowSpan,columnSpan]" in a grid layout; empty elsewhere
//   (box layouts keep the order of the lines; a main window's plain QWidget
//   child is its central widget).
// - properties: "key=value" separated by ";". Values: "text" (a string), true or
//   false, a number, Qt::Enum or A+B (a set, A|B in the .ui), and by key: geometry=x,y,w,h,
//   font="Family[,points]", icon=":/path", minimumSize/maximumSize/sizeHint=WxH,
//   margins=N (the four margins), actions=a,-,b (menu and tool bar entries, "-"
//   a separator), items=a,b (a combo box's or list's items),
//   palette.GROUP.ROLE=r,g,b. A key starting with "@" is an
//   attribute of the object in its parent (tab titles, tool-bar areas).
// - class "Spacer" is a layout spacer; a class ending in "Layout" a layout.
// A line starting with "#" is a comment.
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringList>
#include <QTextStream>
#include <QXmlStreamWriter>

#include <cstdio>
#include <map>
#include <memory>
#include <vector>

namespace {

struct Property
{
    QString key;
    QString value;
};

struct Node
{
    QString name;
    QString cls;
    QString parentName;
    QString place;
    std::vector<Property> properties;
    std::vector<Node *> children;
    Node *parent = nullptr;
    int line = 0;

    bool isLayout() const { return cls.endsWith(QLatin1String("Layout")); }
    bool isSpacer() const { return cls == QLatin1String("Spacer"); }
    bool isAction() const { return cls == QLatin1String("QAction"); }
};

[[noreturn]] void fail(const QString &file, int line, const QString &message)
{
    std::fprintf(stderr, "%s:%d: %s\n", qUtf8Printable(file), line, qUtf8Printable(message));
    std::exit(1);
}

// Splits on the separator outside double quotes.
QStringList splitOutsideQuotes(const QString &text, QChar separator)
{
    QStringList parts;
    QString current;
    bool quoted = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\\') && quoted && i + 1 < text.size()) {
            current += c;
            current += text.at(++i);
            continue;
        }
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        if (c == separator && !quoted) {
            parts << current;
            current.clear();
        } else {
            current += c;
        }
    }
    parts << current;
    return parts;
}

bool isQuoted(const QString &value)
{
    return value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"'));
}

QString unquote(const QString &value)
{
    QString inner = value.mid(1, value.size() - 2);
    inner.replace(QLatin1String("\\\""), QLatin1String("\""));
    inner.replace(QLatin1String("\\n"), QLatin1String("\n"));
    return inner;
}

class Writer
{
public:
    Writer(QXmlStreamWriter &xml, const QString &file) : m_xml(xml), m_file(file) {}

    void widget(const Node &node)
    {
        m_xml.writeStartElement(QStringLiteral("widget"));
        m_xml.writeAttribute(QStringLiteral("class"), node.cls);
        m_xml.writeAttribute(QStringLiteral("name"), node.name);
        properties(node);
        for (const Node *child : node.children) {
            if (child->isAction())
                action(*child);
            else if (child->isLayout())
                layout(*child);
            else if (child->isSpacer())
                fail(m_file, child->line, QStringLiteral("a spacer belongs in a layout"));
            else
                widget(*child);
        }
        if (node.cls == QLatin1String("QMenuBar"))
            for (const Node *child : node.children)
                addAction(child->name);
        m_xml.writeEndElement();
    }

    void layout(const Node &node)
    {
        m_xml.writeStartElement(QStringLiteral("layout"));
        m_xml.writeAttribute(QStringLiteral("class"), node.cls);
        m_xml.writeAttribute(QStringLiteral("name"), node.name);
        properties(node);
        const bool grid = node.cls == QLatin1String("QGridLayout");
        for (const Node *child : node.children) {
            m_xml.writeStartElement(QStringLiteral("item"));
            if (grid) {
                const QStringList place = child->place.split(QLatin1Char(','));
                static const char *const names[] = {"row", "column", "rowspan", "colspan"};
                if (place.size() != 2 && place.size() != 4)
                    fail(m_file, child->line, QStringLiteral("a grid place is row,column[,rowSpan,columnSpan]"));
                for (int i = 0; i < place.size(); ++i)
                    m_xml.writeAttribute(QLatin1String(names[i]), number(*child, place.at(i).trimmed()));
            }
            if (child->isLayout())
                layout(*child);
            else if (child->isSpacer())
                spacer(*child);
            else if (child->isAction())
                fail(m_file, child->line, QStringLiteral("an action belongs to the form"));
            else
                widget(*child);
            m_xml.writeEndElement();
        }
        m_xml.writeEndElement();
    }

private:
    void spacer(const Node &node)
    {
        m_xml.writeStartElement(QStringLiteral("spacer"));
        m_xml.writeAttribute(QStringLiteral("name"), node.name);
        properties(node);
        m_xml.writeEndElement();
    }

    void action(const Node &node)
    {
        m_xml.writeStartElement(QStringLiteral("action"));
        m_xml.writeAttribute(QStringLiteral("name"), node.name);
        properties(node);
        m_xml.writeEndElement();
    }

    void addAction(const QString &name)
    {
        m_xml.writeEmptyElement(QStringLiteral("addaction"));
        m_xml.writeAttribute(QStringLiteral("name"), name == QLatin1String("-") ? QStringLiteral("separator") : name);
    }

    QString number(const Node &node, const QString &text)
    {
        bool ok = false;
        text.toInt(&ok);
        if (!ok)
            fail(m_file, node.line, QStringLiteral("not a number: %1").arg(text));
        return text;
    }

    QStringList numbers(const Node &node, const QString &text, QChar separator, int count)
    {
        const QStringList parts = text.split(separator);
        if (parts.size() != count)
            fail(m_file, node.line, QStringLiteral("expected %1 numbers: %2").arg(count).arg(text));
        QStringList out;
        for (const QString &part : parts)
            out << number(node, part.trimmed());
        return out;
    }

    void properties(const Node &node)
    {
        // Palette entries gather into one property.
        std::map<QString, std::map<QString, QStringList>> palette;
        QStringList actions;
        QStringList items;
        for (const Property &p : node.properties) {
            if (p.key.startsWith(QLatin1String("palette."))) {
                const QStringList parts = p.key.split(QLatin1Char('.'));
                if (parts.size() != 3)
                    fail(m_file, node.line, QStringLiteral("palette.GROUP.ROLE=r,g,b"));
                palette[parts.at(1)][parts.at(2)] = numbers(node, p.value, QLatin1Char(','), 3);
            } else if (p.key == QLatin1String("actions")) {
                actions = p.value.split(QLatin1Char(','));
            } else if (p.key == QLatin1String("items")) {
                items = p.value.split(QLatin1Char(','));
            } else if (p.key == QLatin1String("margins")) {
                for (const char *side : {"leftMargin", "topMargin", "rightMargin", "bottomMargin"})
                    property(node, QLatin1String(side), p.value, false);
            } else if (p.key.startsWith(QLatin1Char('@'))) {
                property(node, p.key.mid(1), p.value, true);
            } else {
                property(node, p.key, p.value, false);
            }
        }
        if (!palette.empty())
            writePalette(node, palette);
        for (const QString &name : actions)
            addAction(name.trimmed());
        for (const QString &text : items) {
            m_xml.writeStartElement(QStringLiteral("item"));
            m_xml.writeStartElement(QStringLiteral("property"));
            m_xml.writeAttribute(QStringLiteral("name"), QStringLiteral("text"));
            m_xml.writeTextElement(QStringLiteral("string"), text.trimmed());
            m_xml.writeEndElement();
            m_xml.writeEndElement();
        }
    }

    void writePalette(const Node &node, const std::map<QString, std::map<QString, QStringList>> &groups)
    {
        m_xml.writeStartElement(QStringLiteral("property"));
        m_xml.writeAttribute(QStringLiteral("name"), QStringLiteral("palette"));
        m_xml.writeStartElement(QStringLiteral("palette"));
        for (const char *group : {"active", "inactive", "disabled"}) {
            m_xml.writeStartElement(QLatin1String(group));
            const auto it = groups.find(QLatin1String(group));
            if (it != groups.end()) {
                for (const auto &[role, rgb] : it->second) {
                    m_xml.writeStartElement(QStringLiteral("colorrole"));
                    m_xml.writeAttribute(QStringLiteral("role"), role);
                    m_xml.writeStartElement(QStringLiteral("brush"));
                    m_xml.writeAttribute(QStringLiteral("brushstyle"), QStringLiteral("SolidPattern"));
                    m_xml.writeStartElement(QStringLiteral("color"));
                    m_xml.writeAttribute(QStringLiteral("alpha"), QStringLiteral("255"));
                    m_xml.writeTextElement(QStringLiteral("red"), rgb.at(0));
                    m_xml.writeTextElement(QStringLiteral("green"), rgb.at(1));
                    m_xml.writeTextElement(QStringLiteral("blue"), rgb.at(2));
                    m_xml.writeEndElement();
                    m_xml.writeEndElement();
                    m_xml.writeEndElement();
                }
            }
            m_xml.writeEndElement();
        }
        for (const auto &[group, roles] : groups)
            if (group != QLatin1String("active") && group != QLatin1String("inactive")
                && group != QLatin1String("disabled"))
                fail(m_file, node.line, QStringLiteral("unknown palette group %1").arg(group));
        m_xml.writeEndElement();
        m_xml.writeEndElement();
    }

    void property(const Node &node, const QString &key, const QString &value, bool attribute)
    {
        m_xml.writeStartElement(attribute ? QStringLiteral("attribute") : QStringLiteral("property"));
        m_xml.writeAttribute(QStringLiteral("name"), key);
        if (key == QLatin1String("sizeHint") && node.isSpacer())
            m_xml.writeAttribute(QStringLiteral("stdset"), QStringLiteral("0"));
        typedValue(node, key, value);
        m_xml.writeEndElement();
    }

    void typedValue(const Node &node, const QString &key, const QString &value)
    {
        if (key == QLatin1String("geometry")) {
            const QStringList v = numbers(node, value, QLatin1Char(','), 4);
            m_xml.writeStartElement(QStringLiteral("rect"));
            m_xml.writeTextElement(QStringLiteral("x"), v.at(0));
            m_xml.writeTextElement(QStringLiteral("y"), v.at(1));
            m_xml.writeTextElement(QStringLiteral("width"), v.at(2));
            m_xml.writeTextElement(QStringLiteral("height"), v.at(3));
            m_xml.writeEndElement();
        } else if (key == QLatin1String("sizeHint") || key.endsWith(QLatin1String("imumSize"))
                   || key == QLatin1String("iconSize") || key == QLatin1String("baseSize")) {
            const QStringList v = numbers(node, value, QLatin1Char('x'), 2);
            m_xml.writeStartElement(QStringLiteral("size"));
            m_xml.writeTextElement(QStringLiteral("width"), v.at(0));
            m_xml.writeTextElement(QStringLiteral("height"), v.at(1));
            m_xml.writeEndElement();
        } else if (key == QLatin1String("font")) {
            if (!isQuoted(value))
                fail(m_file, node.line, QStringLiteral("font=\"Family[,points]\""));
            const QStringList parts = unquote(value).split(QLatin1Char(','));
            m_xml.writeStartElement(QStringLiteral("font"));
            m_xml.writeTextElement(QStringLiteral("family"), parts.at(0).trimmed());
            if (parts.size() > 1)
                m_xml.writeTextElement(QStringLiteral("pointsize"), number(node, parts.at(1).trimmed()));
            m_xml.writeEndElement();
        } else if (key == QLatin1String("icon")) {
            const QString path = isQuoted(value) ? unquote(value) : value;
            m_xml.writeStartElement(QStringLiteral("iconset"));
            m_xml.writeTextElement(QStringLiteral("normaloff"), path);
            m_xml.writeCharacters(path);
            m_xml.writeEndElement();
        } else if (isQuoted(value)) {
            m_xml.writeStartElement(QStringLiteral("string"));
            if (key == QLatin1String("text") || key == QLatin1String("title") || key == QLatin1String("windowTitle")
                || key == QLatin1String("toolTip"))
                ; // translatable, as Designer writes them
            else
                m_xml.writeAttribute(QStringLiteral("notr"), QStringLiteral("true"));
            m_xml.writeCharacters(unquote(value));
            m_xml.writeEndElement();
        } else if (value == QLatin1String("true") || value == QLatin1String("false")) {
            m_xml.writeTextElement(QStringLiteral("bool"), value);
        } else if (QRegularExpression(QStringLiteral("^-?\\d+$")).match(value).hasMatch()) {
            m_xml.writeTextElement(QStringLiteral("number"), value);
        } else if (QRegularExpression(QStringLiteral("^-?\\d+\\.\\d+$")).match(value).hasMatch()) {
            m_xml.writeTextElement(QStringLiteral("double"), value);
        } else if (value.contains(QLatin1Char('+'))) {
            m_xml.writeTextElement(QStringLiteral("set"), QString(value).replace(QLatin1Char('+'), QLatin1Char('|')));
        } else if (QRegularExpression(QStringLiteral("^[A-Za-z_][A-Za-z0-9_:]*$")).match(value).hasMatch()) {
            m_xml.writeTextElement(QStringLiteral("enum"), value);
        } else {
            fail(m_file, node.line, QStringLiteral("cannot tell the type of %1=%2").arg(key, value));
        }
    }

    QXmlStreamWriter &m_xml;
    QString m_file;
};

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: veformgen TABLE.form OUT.ui\n");
        return 2;
    }
    const QString tableFile = QString::fromLocal8Bit(argv[1]);
    QFile in(tableFile);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Text))
        fail(tableFile, 0, QStringLiteral("cannot read"));

    std::vector<std::unique_ptr<Node>> nodes;
    QMap<QString, Node *> byName;
    QTextStream stream(&in);
    for (int lineNo = 1; !stream.atEnd(); ++lineNo) {
        const QString line = stream.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        QStringList columns = splitOutsideQuotes(line, QLatin1Char('|'));
        if (columns.size() < 4 || columns.size() > 5)
            fail(tableFile, lineNo, QStringLiteral("expected name | class | parent | place | properties"));
        while (columns.size() < 5)
            columns << QString();
        auto node = std::make_unique<Node>();
        node->name = columns.at(0).trimmed();
        node->cls = columns.at(1).trimmed();
        node->parentName = columns.at(2).trimmed();
        node->place = columns.at(3).trimmed();
        node->line = lineNo;
        for (const QString &item : splitOutsideQuotes(columns.at(4), QLatin1Char(';'))) {
            if (item.trimmed().isEmpty())
                continue;
            const int eq = item.indexOf(QLatin1Char('='));
            if (eq <= 0)
                fail(tableFile, lineNo, QStringLiteral("a property is key=value: %1").arg(item.trimmed()));
            node->properties.push_back({item.left(eq).trimmed(), item.mid(eq + 1).trimmed()});
        }
        if (node->name.isEmpty() || node->cls.isEmpty())
            fail(tableFile, lineNo, QStringLiteral("an object needs a name and a class"));
        if (byName.contains(node->name))
            fail(tableFile, lineNo, QStringLiteral("%1 is named twice").arg(node->name));
        if (nodes.empty() != node->parentName.isEmpty())
            fail(tableFile, lineNo, QStringLiteral("only the first object, the form, has no parent"));
        if (!nodes.empty()) {
            Node *parent = byName.value(node->parentName);
            if (!parent)
                fail(tableFile, lineNo, QStringLiteral("unknown parent %1 (parents come first)").arg(node->parentName));
            node->parent = parent;
            parent->children.push_back(node.get());
        }
        byName.insert(node->name, node.get());
        nodes.push_back(std::move(node));
    }
    if (nodes.empty())
        fail(tableFile, 0, QStringLiteral("no objects"));

    QSaveFile out(QString::fromLocal8Bit(argv[2]));
    if (!out.open(QIODevice::WriteOnly))
        fail(QString::fromLocal8Bit(argv[2]), 0, QStringLiteral("cannot write"));
    QXmlStreamWriter xml(&out);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("ui"));
    xml.writeAttribute(QStringLiteral("version"), QStringLiteral("4.0"));
    xml.writeTextElement(QStringLiteral("class"), nodes.front()->name);
    Writer(xml, tableFile).widget(*nodes.front());
    xml.writeEmptyElement(QStringLiteral("resources"));
    xml.writeEmptyElement(QStringLiteral("connections"));
    xml.writeEndElement();
    xml.writeEndDocument();
    if (!out.commit())
        fail(QString::fromLocal8Bit(argv[2]), 0, QStringLiteral("cannot write"));
    return 0;
}
