// Paints the two check-box indicators of the board windows (13 x 13): an empty
// rounded box, and the same box filled green with a white tick.
//   checkboxpainter <checkbox_on.png> <checkbox_off.png>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

namespace {

QImage paint(bool on)
{
    QImage image(13, 13, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(on ? QColor(30, 120, 40) : QColor(110, 110, 110), 1));
    p.setBrush(on ? QColor(60, 170, 70) : QColor(250, 250, 250));
    p.drawRoundedRect(QRectF(0.5, 0.5, 12, 12), 2, 2);
    if (on) {
        QPainterPath tick;
        tick.moveTo(3, 6.5);
        tick.lineTo(5.5, 9);
        tick.lineTo(10, 3.5);
        p.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(tick);
    }
    return image;
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: checkboxpainter ON.png OFF.png\n");
        return 2;
    }
    return paint(true).save(QString::fromLocal8Bit(argv[1])) && paint(false).save(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
}
