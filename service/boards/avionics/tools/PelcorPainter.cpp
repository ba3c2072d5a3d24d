// Paints the pictures of the Pelcor bezel's four units at build time, from the
// window's own form: each unit is a plain panel with a key, knob, lamp or
// display drawn under every marker the form places on it, so the pictures and
// the markers can never disagree.
//   pelcorpainter <form.ui> <output folder>
// writes <output folder>/pelcor/pelcor_{fd,audio,ap,adf}.png.
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QLinearGradient>
#include <QList>
#include <QPainter>
#include <QRadialGradient>
#include <QXmlStreamReader>

#include <cstdio>

namespace {

// One widget of the form: its name, its class, the name of the widget that encloses it (empty for
// the top one) and its geometry relative to that parent.
struct Widget
{
    QString name;
    QString className;
    QString parent;
    QRect geometry;
};

// The output file name, the frame whose markers are drawn on the unit, the picture's size and the
// caption printed on it.
struct Unit
{
    const char *file;
    const char *frame;
    QSize size;
    const char *title;
};

// The units, at the pixel sizes the window lays its markers on.
const Unit Units[] = {
    {"pelcor_fd.png", "frame_fd", {1064, 696}, "PFD / MFD"},
    {"pelcor_audio.png", "frame_audio", {122, 697}, "AUDIO"},
    {"pelcor_ap.png", "frame_ap", {831, 147}, "AUTOPILOT"},
    {"pelcor_adf.png", "frame_adf", {601, 127}, "ADF"},
};

// Body fills the panels, Edge draws most outlines, and Face colours the caption text.
const QColor Body(58, 61, 66);
const QColor Edge(30, 31, 34);
const QColor Face(214, 216, 220);

// Reads the children of a <rect> element, taking x, y, width and height by name; any that are
// missing stay 0. After readElementText the reader is already at that element's end, so only
// elements that did not match are skipped.
QRect readRect(QXmlStreamReader &xml)
{
    int v[4] = {};
    const char *names[] = {"x", "y", "width", "height"};
    while (xml.readNextStartElement()) {
        for (int i = 0; i < 4; ++i)
            if (xml.name() == QLatin1String(names[i]))
                v[i] = xml.readElementText().toInt();
        if (xml.tokenType() != QXmlStreamReader::EndElement)
            xml.skipCurrentElement();
    }
    return QRect(v[0], v[1], v[2], v[3]);
}

// Every widget of the form with its parent widget and geometry.
QList<Widget> readForm(const QString &path, bool &ok)
{
    // The stack holds the names of the widgets still open, so its last entry is the parent of each
    // new widget and the owner of each geometry property. Widgets read before an XML error are
    // still returned, but with ok set to false.
    QList<Widget> widgets;
    QFile file(path);
    ok = file.open(QIODevice::ReadOnly);
    if (!ok)
        return widgets;
    QXmlStreamReader xml(&file);
    QStringList stack;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("widget")) {
            Widget w;
            w.name = xml.attributes().value(QLatin1String("name")).toString();
            w.className = xml.attributes().value(QLatin1String("class")).toString();
            w.parent = stack.isEmpty() ? QString() : stack.last();
            widgets.append(w);
            stack.append(w.name);
        } else if (xml.isEndElement() && xml.name() == QLatin1String("widget")) {
            stack.removeLast();
        } else if (xml.isStartElement() && xml.name() == QLatin1String("property")
                   && xml.attributes().value(QLatin1String("name")) == QLatin1String("geometry") && !stack.isEmpty()) {
            const QString owner = stack.last();
            while (xml.readNextStartElement()) {
                if (xml.name() == QLatin1String("rect")) {
                    const QRect r = readRect(xml);
                    // Every widget with the owner's name gets this geometry, so two widgets with
                    // the same name would both end up with the last rect read.
                    for (Widget &w : widgets)
                        if (w.name == owner)
                            w.geometry = r;
                } else {
                    xml.skipCurrentElement();
                }
            }
        }
    }
    ok = !xml.hasError();
    return widgets;
}

bool isUnitFrame(const QString &name)
{
    for (const Unit &u : Units)
        if (name == QLatin1String(u.frame))
            return true;
    return false;
}

// The markers drawn on a unit: the form's line edits under its frame, through
// the child frames that have no picture of their own, in the frame's pixels.
QList<Widget> markersOf(const QList<Widget> &widgets, const QString &frame)
{
    QHash<QString, const Widget *> byName;
    for (const Widget &w : widgets)
        byName.insert(w.name, &w);
    QList<Widget> markers;
    for (const Widget &w : widgets) {
        if (w.className != QLatin1String("QLineEdit"))
            continue;
        QPoint offset;
        QString up = w.parent;
        while (!up.isEmpty() && up != frame && !isUnitFrame(up) && byName.contains(up)) {
            offset += byName.value(up)->geometry.topLeft();
            up = byName.value(up)->parent;
        }
        // Line edits whose names start with sel_fd_cfg are never drawn, even when they sit under
        // the frame.
        if (up == frame && !w.name.startsWith(QLatin1String("sel_fd_cfg"))) {
            Widget m = w;
            m.geometry.translate(offset);
            markers.append(m);
        }
    }
    return markers;
}

// A rounded key 3 px larger than the marker on each side, shaded from light at the top to dark at
// the bottom.
void paintKey(QPainter &p, const QRect &r)
{
    const QRectF key = QRectF(r).adjusted(-3, -3, 3, 3);
    QLinearGradient shade(key.topLeft(), key.bottomLeft());
    shade.setColorAt(0, QColor(92, 96, 102));
    shade.setColorAt(1, QColor(40, 42, 46));
    p.setPen(QPen(Edge, 1));
    p.setBrush(shade);
    p.drawRoundedRect(key, 4, 4);
}

void paintKnob(QPainter &p, const QRect &r)
{
    const QRectF knob = QRectF(r).adjusted(-4, -4, 4, 4);
    QRadialGradient shade(knob.center() - QPointF(knob.width() / 5, knob.height() / 5), knob.width() / 1.4);
    shade.setColorAt(0, QColor(120, 124, 130));
    shade.setColorAt(1, QColor(28, 29, 32));
    p.setPen(QPen(Edge, 1.5));
    p.setBrush(shade);
    p.drawEllipse(knob);
}

// Grooves are drawn every 6 px, starting 6 px below the top and stopping before the last 4 px.
void paintWheel(QPainter &p, const QRect &r)
{
    const QRectF wheel = QRectF(r).adjusted(-3, -3, 3, 3);
    p.setPen(QPen(Edge, 1));
    p.setBrush(QColor(44, 46, 50));
    p.drawRoundedRect(wheel, 5, 5);
    p.setPen(QPen(QColor(90, 94, 100), 1));
    for (qreal y = wheel.top() + 6; y < wheel.bottom() - 4; y += 6)
        p.drawLine(QPointF(wheel.left() + 4, y), QPointF(wheel.right() - 4, y));
}

void paintLamp(QPainter &p, const QRect &r)
{
    p.setPen(QPen(Edge, 1));
    p.setBrush(QColor(90, 70, 40));
    p.drawRect(QRectF(r).adjusted(-1, -1, 1, 1));
}

void paintDisplay(QPainter &p, const QRect &r)
{
    p.setPen(QPen(QColor(110, 112, 118), 2));
    p.setBrush(QColor(12, 12, 12));
    p.drawRoundedRect(QRectF(r).adjusted(-4, -4, 4, 4), 3, 3);
}

// A light disc with a dark lever: the lever is 6 px wide, starts 4 px above the disc and reaches
// down to its centre.
void paintSwitch(QPainter &p, const QRect &r)
{
    const QRectF base = QRectF(r).adjusted(-3, -3, 3, 3);
    p.setPen(QPen(Edge, 1));
    p.setBrush(QColor(150, 152, 156));
    p.drawEllipse(base);
    p.setBrush(QColor(60, 62, 66));
    p.drawRoundedRect(QRectF(base.center().x() - 3, base.top() - 4, 6, base.height() / 2 + 4), 2, 2);
}

// The name's prefix picks the shape. An unprefixed marker more than twice as tall as it is wide
// becomes a wheel, so 10x30 gives a wheel and 20x20 a knob.
void paintMarker(QPainter &p, const Widget &m)
{
    const QString &n = m.name;
    if (n.startsWith(QLatin1String("push_")))
        paintKey(p, m.geometry);
    else if (n.startsWith(QLatin1String("led_")))
        paintLamp(p, m.geometry);
    else if (n.startsWith(QLatin1String("disp_")))
        paintDisplay(p, m.geometry);
    else if (n.startsWith(QLatin1String("sel_")))
        paintSwitch(p, m.geometry);
    else if (m.geometry.height() > 2 * m.geometry.width())
        paintWheel(p, m.geometry);
    else
        paintKnob(p, m.geometry);
}

// The whole picture, corners included, is filled with Body before the two borders are drawn. Only
// frame_fd gets the fixed screen rect.
void paintBody(QPainter &p, const Unit &unit)
{
    const QRectF all(QPointF(0, 0), QSizeF(unit.size));
    p.fillRect(all, Body);
    p.setPen(QPen(Edge, 3));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(all.adjusted(1.5, 1.5, -1.5, -1.5), 10, 10);
    p.setPen(QPen(QColor(96, 100, 106), 1));
    p.drawRoundedRect(all.adjusted(5, 5, -5, -5), 8, 8);
    if (QLatin1String(unit.frame) == QLatin1String("frame_fd")) {
        // The screen the bezel frames.
        const QRectF screen(140, 30, 784, 590);
        p.setPen(QPen(Edge, 4));
        p.setBrush(QColor(14, 22, 38));
        p.drawRect(screen);
    }
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(11);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Face);
    // A unit wider than tall gets its caption at the bottom left; a taller one, such as the
    // 122x697 audio unit, gets it centred at the top.
    const QRectF caption = unit.size.width() > unit.size.height() ? QRectF(12, unit.size.height() - 20, 200, 16)
                                                                  : QRectF(0, 8, unit.size.width(), 16);
    p.drawText(caption, unit.size.width() > unit.size.height() ? Qt::AlignLeft : Qt::AlignHCenter, QLatin1String(unit.title));
}

} // namespace

// Exactly two arguments are required. Any unit with no markers stops the run with code 1, after
// the files for the earlier units have already been written.
int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: pelcorpainter FORM.ui FOLDER\n");
        return 2;
    }
    bool ok = false;
    const QList<Widget> widgets = readForm(QString::fromLocal8Bit(argv[1]), ok);
    if (!ok) {
        std::fprintf(stderr, "pelcorpainter: cannot read %s\n", argv[1]);
        return 1;
    }
    const QString folder = QString::fromLocal8Bit(argv[2]) + QStringLiteral("/pelcor");
    QDir().mkpath(folder);
    for (const Unit &unit : Units) {
        QImage image(unit.size, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        paintBody(p, unit);
        // The markers are recomputed for each unit from the same widget list, each in that unit's
        // frame pixels.
        const QList<Widget> markers = markersOf(widgets, QLatin1String(unit.frame));
        if (markers.isEmpty()) {
            std::fprintf(stderr, "pelcorpainter: no marker on %s\n", unit.frame);
            return 1;
        }
        for (const Widget &m : markers)
            paintMarker(p, m);
        p.end();
        if (!image.save(folder + QLatin1Char('/') + QLatin1String(unit.file)))
            return 1;
    }
    return 0;
}
