// Paints the Torvane radio panel's front (461 x 765) for its configuration
// window: a grey panel with its seven rows, and under every marker of the
// window's form the control it stands for (a display window, a key, a switch,
// a lamp, a knob), so that the markers lie on their controls. Only shapes, the
// form table and the font file given: the same inputs give the same picture.
//   torvanepainter <out.png> <form table.json> <label font.ttf>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

#include <cstdio>

namespace {

constexpr int Width = 461;
constexpr int Height = 765;

struct Marker
{
    QString name;
    QRect rect;
};

// The markers of the form table: line edits on the picture's frame.
QList<Marker> markersOf(const QString &table)
{
    QFile file(table);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<Marker> markers;
    for (const QJsonValue &row : QJsonDocument::fromJson(file.readAll()).object().value("objects").toArray()) {
        const QJsonArray a = row.toArray();
        if (a.at(1).toString() != QLatin1String("QLineEdit") || a.at(2).toString() != QLatin1String("frame"))
            continue;
        const QStringList r = a.at(4).toObject().value("geometry").toString().mid(5).split(QLatin1Char(','));
        if (r.size() == 4)
            markers.append({a.at(0).toString(), QRect(r[0].toInt(), r[1].toInt(), r[2].toInt(), r[3].toInt())});
    }
    return markers;
}

void paintPanel(QPainter &p)
{
    QLinearGradient face(0, 0, Width, Height);
    face.setColorAt(0, QColor(96, 98, 104));
    face.setColorAt(1, QColor(64, 66, 71));
    p.setPen(QPen(QColor(30, 30, 34), 3));
    p.setBrush(face);
    p.drawRoundedRect(QRectF(1.5, 1.5, Width - 3, Height - 3), 10, 10);
    // Mounting screws in the corners.
    p.setPen(QPen(QColor(40, 40, 44), 1));
    p.setBrush(QColor(150, 152, 158));
    for (const QPointF &c : {QPointF(10, 10), QPointF(Width - 10, 10), QPointF(10, Height - 10),
                             QPointF(Width - 10, Height - 10)})
        p.drawEllipse(c, 4, 4);
}

// The rows from top to bottom, with their captions: audio and marker beacon,
// COM1/NAV1, COM2/NAV2, DME, ADF, transponder, autopilot.
void paintRows(QPainter &p, const QFont &font)
{
    struct Row
    {
        int top;
        int bottom;
        const char *left;
        const char *right;
    };
    static const Row rows[] = {
        {16, 82, "AUDIO", "MKR"}, {90, 200, "COM 1", "NAV 1"}, {208, 318, "COM 2", "NAV 2"},
        {326, 398, "DME", nullptr}, {404, 512, "ADF", nullptr}, {518, 632, "XPDR", nullptr},
        {640, 756, "AUTOPILOT", nullptr},
    };
    p.setFont(font);
    for (const Row &r : rows) {
        p.setPen(QPen(QColor(44, 45, 50), 1));
        p.setBrush(QColor(78, 80, 86));
        p.drawRoundedRect(QRectF(8, r.top, Width - 16, r.bottom - r.top), 6, 6);
        p.setPen(QColor(225, 226, 230));
        p.drawText(QRect(14, r.top + 1, 120, 14), Qt::AlignLeft | Qt::AlignTop, QString::fromLatin1(r.left));
        if (r.right)
            p.drawText(QRect(236, r.top + 1, 120, 14), Qt::AlignLeft | Qt::AlignTop, QString::fromLatin1(r.right));
    }
}

void paintKnob(QPainter &p, const QRectF &r, const QColor &colour)
{
    QRadialGradient shade(r.center() - QPointF(r.width() / 6, r.height() / 6), r.width() / 1.6);
    shade.setColorAt(0, colour.lighter(150));
    shade.setColorAt(1, colour.darker(160));
    p.setPen(QPen(QColor(20, 20, 22), 1.5));
    p.setBrush(shade);
    p.drawEllipse(r);
    // Grip marks round the rim.
    p.setPen(QPen(QColor(25, 25, 28), 1));
    const QPointF c = r.center();
    const qreal radius = r.width() / 2;
    for (int i = 0; i < 24; ++i) {
        const QLineF spoke = QLineF::fromPolar(radius, i * 15.0).translated(c);
        p.drawLine(QLineF(spoke.pointAt(0.85), spoke.p2()));
    }
}

void paintControl(QPainter &p, const Marker &m)
{
    const QRectF r = m.rect;
    if (m.name.startsWith(QLatin1String("disp_"))) {
        p.setPen(QPen(QColor(130, 132, 138), 2));
        p.setBrush(QColor(12, 12, 14));
        p.drawRoundedRect(r.adjusted(-4, -4, 4, 4), 4, 4);
    } else if (m.name.startsWith(QLatin1String("push_"))) {
        p.setPen(QPen(QColor(28, 28, 30), 1));
        p.setBrush(QColor(198, 200, 205));
        p.drawRoundedRect(r.adjusted(-2, -2, 2, 2), 3, 3);
    } else if (m.name.startsWith(QLatin1String("sel_"))) {
        // A toggle switch: its nut and the lever up.
        p.setPen(QPen(QColor(28, 28, 30), 1));
        p.setBrush(QColor(170, 172, 178));
        p.drawEllipse(r.center(), r.width() / 2 + 2, r.width() / 2 + 2);
        p.setBrush(QColor(225, 226, 230));
        p.drawRoundedRect(QRectF(r.center().x() - 3, r.top() - 6, 6, r.height() / 2 + 6), 3, 3);
    } else if (m.name.startsWith(QLatin1String("led_"))) {
        p.setPen(QPen(QColor(20, 20, 22), 1));
        p.setBrush(QColor(60, 30, 26));
        p.drawRoundedRect(r.adjusted(-2, -2, 2, 2), 2, 2);
    } else if (m.name.startsWith(QLatin1String("enc2out_"))) {
        paintKnob(p, r.adjusted(-2, -2, 2, 2), QColor(70, 72, 78));
    } else if (m.name.startsWith(QLatin1String("enc2in_"))) {
        paintKnob(p, r.adjusted(-4, -4, 4, 4), QColor(52, 54, 60));
    } else if (m.name.startsWith(QLatin1String("sw_"))) {
        paintKnob(p, r.adjusted(-4, -4, 4, 4), QColor(60, 58, 58));
        p.setPen(QPen(QColor(235, 235, 235), 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(r.center(), r.center() + QPointF(0, -r.height() / 2));
    } else {
        paintKnob(p, r.adjusted(-4, -4, 4, 4), QColor(56, 58, 64));
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: torvanepainter <out.png> <form table.json> <label font.ttf>\n");
        return 2;
    }
    const QList<Marker> markers = markersOf(QString::fromLocal8Bit(argv[2]));
    if (markers.isEmpty()) {
        std::fprintf(stderr, "torvanepainter: no markers in %s\n", argv[2]);
        return 1;
    }
    const int id = QFontDatabase::addApplicationFont(QString::fromLocal8Bit(argv[3]));
    QFont font(id < 0 ? QString() : QFontDatabase::applicationFontFamilies(id).value(0));
    font.setPixelSize(11);
    font.setBold(true);

    QImage image(Width, Height, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    paintPanel(p);
    paintRows(p, font);
    for (const Marker &m : markers)
        paintControl(p, m);
    p.end();
    return image.save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 1;
}
