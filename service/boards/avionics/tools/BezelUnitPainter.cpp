// Paints the bezel picture of a one-unit bezel's window (Dravel, Sornet) from
// its form table: the picture's size is that of the form's "image_fd", and a
// key or knob is drawn under each of the form's markers (the line edits laid
// over the picture), so the two always agree. Only fixed shapes and the font
// file given, so the same inputs give the same picture.
//   bezelunitpainter <form.json> <out.png> <font.ttf> <title> <screen x,y,w,h>...
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

#include <cstdio>

namespace {

// One of the form's line edits: its name, and its rect in picture pixels, parsed from its geometry
// string.
struct Marker
{
    QString name;
    QRectF rect;
};

// What is printed beside a key: its caption and the side it goes on.
struct Caption
{
    const char *text;
    // paintKey handles 'l', 'r' and 't' by name, and places any other value below the key, as for
    // 'b'.
    char side;   // 'l', 'r', 't', 'b'
};

// Captions are looked up by marker name, and a key with no entry here is drawn without a caption.
// The table is built once, on the first call.
const QHash<QString, Caption> &captions()
{
    static const QHash<QString, Caption> table = {
        {"push_sl01", {"COM", 'b'}},    {"push_sl02", {"NAV", 'b'}},      {"push_sb01", {"CDI", 'b'}},
        {"push_sb02", {"OBS", 'b'}},    {"push_sb03", {"MSG", 'b'}},      {"push_sb04", {"FPL", 'b'}},
        {"push_sb05", {"VNAV", 'b'}},   {"push_sb06", {"PROC", 'b'}},     {"push_sr01", {"OUT", 'r'}},
        {"push_sr02", {"IN", 'r'}},     {"push_sr03", {"D\u2192", 'r'}}, {"push_sr04", {"MNU", 'r'}},
        {"push_sr05", {"CLR", 'r'}},    {"push_sr06", {"ENT", 'r'}},      {"push_u1_home", {"HOME", 'b'}},
        {"push_u1_dto", {"D\u2192", 'b'}}, {"push_u2_home", {"HOME", 't'}}, {"push_u2_dto", {"D\u2192", 'b'}},
    };
    return table;
}

// Parses the text after the first colon as x,y,w,h; for example "screen:10,20,300,200" gives
// QRectF(10,20,300,200). Any count of fields other than four gives a null rect, and a field that
// is not a number reads as 0.
QRectF rectOf(const QString &text)
{
    const QStringList p = text.section(':', 1).split(',');
    return p.size() == 4 ? QRectF(p[0].toDouble(), p[1].toDouble(), p[2].toDouble(), p[3].toDouble()) : QRectF();
}

// Each entry of "objects" is an array holding the name at [0], the class at [1], the parent at [2]
// and, at [4], an object whose "geometry" is read. Only line edits whose parent is frame_fd become
// markers. If image_fd appears more than once, its last entry sets the size.
bool readForm(const QString &path, QSize *size, QList<Marker> *markers)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QJsonArray objects = QJsonDocument::fromJson(file.readAll()).object().value("objects").toArray();
    for (const QJsonValue &value : objects) {
        const QJsonArray row = value.toArray();
        const QString name = row.at(0).toString();
        const QRectF rect = rectOf(row.at(4).toObject().value("geometry").toString());
        if (name == QLatin1String("image_fd"))
            *size = rect.size().toSize();
        else if (row.at(1).toString() == QLatin1String("QLineEdit") && row.at(2).toString() == QLatin1String("frame_fd"))
            markers->append({name, rect});
    }
    // The caller's default QSize is invalid, so a form with no image_fd fails here, as does a form
    // with no markers.
    return size->isValid() && !markers->isEmpty();
}

void paintBody(QPainter &p, const QSize &size)
{
    QLinearGradient body(0, 0, 0, size.height());
    body.setColorAt(0, QColor(58, 60, 66));
    body.setColorAt(1, QColor(34, 35, 39));
    p.setPen(QPen(QColor(90, 92, 100), 3));
    p.setBrush(body);
    // The rect is inset by half of the 3 px pen so the whole stroke stays inside the image.
    p.drawRoundedRect(QRectF(1.5, 1.5, size.width() - 3, size.height() - 3), 18, 18);
}

// Draws a dark framed screen, then a glass sheen inset by 4 px that fades to transparent toward
// the bottom right.
void paintScreen(QPainter &p, const QRectF &screen)
{
    p.setPen(QPen(QColor(20, 20, 22), 4));
    p.setBrush(QColor(12, 16, 24));
    p.drawRoundedRect(screen, 6, 6);
    QLinearGradient glass(screen.topLeft(), screen.bottomRight());
    glass.setColorAt(0, QColor(40, 70, 110, 120));
    glass.setColorAt(1, QColor(10, 20, 40, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(glass);
    p.drawRoundedRect(screen.adjusted(4, 4, -4, -4), 4, 4);
}

// The disc is 4 px larger than the marker on each side, and its highlight sits up and left of
// centre by a fifth of the disc's size.
void paintKnob(QPainter &p, const QRectF &marker)
{
    const QRectF knob = marker.adjusted(-4, -4, 4, 4);
    QRadialGradient metal(knob.center() - QPointF(knob.width() / 5, knob.height() / 5), knob.width() / 1.5);
    metal.setColorAt(0, QColor(150, 152, 158));
    metal.setColorAt(1, QColor(40, 41, 45));
    p.setPen(QPen(QColor(18, 18, 20), 2));
    p.setBrush(metal);
    p.drawEllipse(knob);
}

// The key is 3 px larger than the marker on each side. For example, a marker at (100,50,30,20)
// gives a key at (97,47,36,26), and a 'b' caption box at (87,74,56,14): 10 px wider on each side
// and 14 px tall, just below the key. Left and right captions get a box 40 px wide.
void paintKey(QPainter &p, const Marker &m, const QFont &font)
{
    const QRectF key = m.rect.adjusted(-3, -3, 3, 3);
    p.setPen(QPen(QColor(16, 16, 18), 2));
    p.setBrush(QColor(78, 80, 88));
    p.drawRoundedRect(key, 5, 5);
    const auto caption = captions().constFind(m.name);
    if (caption == captions().constEnd())
        return;
    QRectF box;
    switch (caption->side) {
    case 'l': box = QRectF(key.left() - 44, key.top(), 40, key.height()); break;
    case 'r': box = QRectF(key.right() + 1, key.top(), 40, key.height()); break;
    case 't': box = QRectF(key.left() - 10, key.top() - 16, key.width() + 20, 14); break;
    default: box = QRectF(key.left() - 10, key.bottom() + 1, key.width() + 20, 14); break;
    }
    const int align = caption->side == 'l' ? Qt::AlignRight | Qt::AlignVCenter
                    : caption->side == 'r' ? Qt::AlignLeft | Qt::AlignVCenter
                                           : Qt::AlignCenter;
    p.setFont(font);
    p.setPen(QColor(230, 230, 235));
    p.drawText(box, align, QString::fromUtf8(caption->text));
}

} // namespace

// Exit code 2 means bad usage, 1 means a failed read, font load or write, and 0 means success.
// Requiring six arguments means at least one screen rect must be given.
int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    if (argc < 6) {
        std::fprintf(stderr, "usage: bezelunitpainter <form.json> <out.png> <font.ttf> <title> <screen x,y,w,h>...\n");
        return 2;
    }
    QSize size;
    QList<Marker> markers;
    if (!readForm(QString::fromLocal8Bit(argv[1]), &size, &markers)) {
        std::fprintf(stderr, "bezelunitpainter: %s has no picture or no markers\n", argv[1]);
        return 1;
    }
    // addApplicationFont returns -1 when the file cannot be loaded; a loaded file with no families
    // is also rejected.
    const int fontId = QFontDatabase::addApplicationFont(QString::fromLocal8Bit(argv[3]));
    const QStringList families = fontId < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(fontId);
    if (families.isEmpty()) {
        std::fprintf(stderr, "bezelunitpainter: cannot load the font %s\n", argv[3]);
        return 1;
    }

    // The image starts transparent, so the corners outside the rounded body stay clear.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    paintBody(p, size);
    // Every argument from the fifth on is one screen, given as x,y,w,h; the "screen:" prefix only
    // lets rectOf be reused to parse it.
    for (int i = 5; i < argc; ++i)
        paintScreen(p, rectOf(QStringLiteral("screen:") + QString::fromLocal8Bit(argv[i])));

    QFont caption(families.first());
    caption.setPixelSize(9);
    caption.setBold(true);
    // Inner knobs after the outer ones, so a dual knob shows both discs.
    for (const QString &kind : {QStringLiteral("enc_in_"), QStringLiteral("enc_simple_"), QStringLiteral("enc_out_")})
        for (const Marker &m : std::as_const(markers))
            if (m.name.startsWith(kind))
                paintKnob(p, m.rect);
    // A knob's own push is the knob itself.
    const auto onKnob = [&markers](const Marker &key) {
        // Compares the marker rects, not the larger shapes that are drawn, so a key counts only if
        // its marker overlaps an encoder's marker.
        for (const Marker &m : markers)
            if (m.name.startsWith(QLatin1String("enc_")) && m.rect.intersects(key.rect))
                return true;
        return false;
    };
    for (const Marker &m : std::as_const(markers))
        if (m.name.startsWith(QLatin1String("push_")) && !onKnob(m))
            paintKey(p, m, caption);

    // The title is centred across the full width, in a 20 px band that starts at y 4, with 3 px
    // between letters.
    QFont title(families.first());
    title.setPixelSize(14);
    title.setBold(true);
    title.setLetterSpacing(QFont::AbsoluteSpacing, 3);
    p.setFont(title);
    p.setPen(QColor(200, 202, 210));
    p.drawText(QRectF(0, 4, size.width(), 20), Qt::AlignCenter, QString::fromLocal8Bit(argv[4]));
    // The painter is ended before the image is saved.
    p.end();

    if (!image.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        std::fprintf(stderr, "bezelunitpainter: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
