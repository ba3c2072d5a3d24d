// Paints the splash picture (500 x 250): a night sky over an attitude-indicator
// horizon and the product name. Only fixed shapes and the font files given, so
// the same inputs give the same picture.
//   splashpainter <out.png> <title font.ttf> <text font.ttf>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cstdio>

namespace {

// Adds the font file to Qt's application font database and returns its first family name. A file
// that fails to load (id below zero), or that has no family, gives an empty string, which main
// treats as failure.
QString familyOf(const QString &file)
{
    const int id = QFontDatabase::addApplicationFont(file);
    const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
    return families.value(0);
}

// Draws an attitude-indicator face: sky and ground halves clipped to a circle and rolled 12
// degrees, with pitch marks, then a fixed aircraft symbol and the bezel ring on top.
void paintHorizon(QPainter &p, const QPointF &centre, qreal radius)
{
    QPainterPath dial;
    dial.addEllipse(centre, radius, radius);
    p.save();
    // Clipping to the dial trims the rectangles below, which are 4 radii wide so that no corner
    // shows inside the circle after the rotation.
    p.setClipPath(dial);
    p.translate(centre);
    // The origin was moved to the centre first, so the roll turns about the dial's centre. A
    // negative angle turns counterclockwise on screen.
    p.rotate(-12);
    // The sky runs down to y = 6 and the ground starts there, so the horizon line sits 6 px below
    // the centre.
    p.fillRect(QRectF(-2 * radius, -2 * radius, 4 * radius, 2 * radius + 6), QColor(38, 110, 190));
    p.fillRect(QRectF(-2 * radius, 6, 4 * radius, 2 * radius), QColor(120, 78, 40));
    p.setPen(QPen(Qt::white, 2));
    p.drawLine(QPointF(-2 * radius, 6), QPointF(2 * radius, 6));
    // Three pitch marks above the horizon, radius/5 apart. With radius 85 they fall at y = -11,
    // -28 and -45, with half-widths 17, 28.3 and 17: odd steps are short, the even step is long.
    for (int step = 1; step <= 3; ++step) {
        const qreal y = 6 - step * radius / 5;
        const qreal half = step % 2 ? radius / 5 : radius / 3;
        p.drawLine(QPointF(-half, y), QPointF(half, y));
    }
    // Restoring the painter here keeps the aircraft symbol and the ring level and unclipped.
    p.restore();

    p.setPen(QPen(QColor(230, 180, 40), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The symbol is in unrotated coordinates: wings 4 px below the centre, with a V that dips to
    // 12 px.
    p.drawPolyline(QPolygonF({centre + QPointF(-radius / 2, 4), centre + QPointF(-radius / 6, 4),
                              centre + QPointF(0, 12), centre + QPointF(radius / 6, 4),
                              centre + QPointF(radius / 2, 4)}));
    p.setPen(QPen(QColor(200, 205, 215), 6));
    p.setBrush(Qt::NoBrush);
    // The ring comes last, so its 6 px pen straddles the circle over the edge of the clipped fill.
    p.drawEllipse(centre, radius, radius);
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    // The exit code is 2 for wrong usage, 1 for unloadable fonts or an unwritable file, and 0 on
    // success.
    if (argc != 4) {
        std::fprintf(stderr, "usage: splashpainter <out.png> <title font.ttf> <text font.ttf>\n");
        return 2;
    }
    const QString titleFamily = familyOf(QString::fromLocal8Bit(argv[2]));
    const QString textFamily = familyOf(QString::fromLocal8Bit(argv[3]));
    if (titleFamily.isEmpty() || textFamily.isEmpty()) {
        std::fprintf(stderr, "splashpainter: cannot load the fonts %s and %s\n", argv[2], argv[3]);
        return 1;
    }

    const QSize size(500, 250);
    // A new QImage is not initialised, but the opaque sky gradient below covers every pixel.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor(10, 18, 40));
    sky.setColorAt(1, QColor(28, 52, 96));
    p.fillRect(image.rect(), sky);
    // A translucent glow centred on the dial, fading to fully transparent 140 px out.
    QRadialGradient glow(QPointF(130, 125), 140);
    glow.setColorAt(0, QColor(80, 140, 220, 90));
    glow.setColorAt(1, QColor(80, 140, 220, 0));
    p.fillRect(image.rect(), glow);

    // The dial spans x = 45 to 215, which keeps it clear of the text column that starts at x =
    // 240.
    paintHorizon(p, QPointF(130, 125), 85);

    QFont title(titleFamily);
    title.setPixelSize(48);
    title.setBold(true);
    p.setFont(title);
    p.setPen(Qt::white);
    p.drawText(QRectF(240, 60, 250, 70), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Velmora"));

    QFont text(textFamily);
    text.setPixelSize(24);
    // Adds 6 px between the subtitle's letters; the spacing is reset to 0 for the tagline below.
    text.setLetterSpacing(QFont::AbsoluteSpacing, 6);
    p.setFont(text);
    p.setPen(QColor(230, 180, 40));
    p.drawText(QRectF(244, 130, 250, 36), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("SERVICE"));

    p.setPen(QPen(QColor(200, 205, 215, 160), 1));
    p.drawLine(QPointF(244, 175), QPointF(470, 175));
    text.setPixelSize(12);
    text.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    p.setFont(text);
    p.setPen(QColor(200, 205, 215));
    p.drawText(QRectF(244, 182, 250, 20), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Cockpit boards for flight simulators"));
    // The painter is ended before the image is saved.
    p.end();

    if (!image.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "splashpainter: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
