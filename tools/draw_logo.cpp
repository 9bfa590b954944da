// Draws the program's logo (a neon reef ring with light rays over waves) into a PNG:
//   draw_logo FILE [SIZE]
#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QString>

#include <cmath>
#include <cstdio>

#include "common/process_guard.h"

// Paints back to front into one transparent square image: disc, rays, waves, then two rings, and
// saves it last. Every measure is a fraction of the side length, so the picture scales with SIZE.
// The exit code is 2 for a missing argument and 1 when the file can't be written.
int main(int argc, char** argv) {
    rc::ignore_broken_pipes();
    if (argc < 2) {
        std::fprintf(stderr, "usage: draw_logo FILE [SIZE]\n");
        return 2;
    }
    const int size = argc > 2 ? std::atoi(argv[2]) : 256;
    QImage img(size, size, QImage::Format_ARGB32);
    // A new QImage holds uninitialised pixels; the corners outside the disc keep this
    // transparency.
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = size;
    const QPointF c(s / 2, s / 2);

    // Dark disc with a soft glow toward the top.
    QRadialGradient bg(QPointF(s / 2, s * 0.38), s * 0.55);
    bg.setColorAt(0, QColor("#1d2b4a"));
    bg.setColorAt(1, QColor("#0b0c16"));
    p.setBrush(bg);
    p.setPen(Qt::NoPen);
    p.drawEllipse(c, s * 0.47, s * 0.47);

    // Light rays from the top.
    p.save();
    // The clip holds until restore(), so it also trims the waves, whose shapes run out to the
    // image corners.
    p.setClipPath([&] {
        QPainterPath clip;
        clip.addEllipse(c, s * 0.45, s * 0.45);
        return clip;
    }());
    // Rays fan out downwards: at size 256, i = 3 starts 11.5 px right of the centre and ends 53.8
    // px right of it.
    for (int i = -3; i <= 3; ++i) {
        QPainterPath ray;
        const double x = s / 2 + i * s * 0.07;
        ray.moveTo(s / 2 + i * s * 0.015, s * 0.05);
        ray.lineTo(x - s * 0.02, s * 0.75);
        ray.lineTo(x + s * 0.02, s * 0.75);
        ray.closeSubpath();
        QLinearGradient g(0, 0, 0, s * 0.75);
        g.setColorAt(0, QColor(0, 255, 204, 110));
        g.setColorAt(1, QColor(0, 255, 204, 0));
        p.fillPath(ray, g);
    }
    // Three waves in the channel colours.
    const QColor waves[] = {QColor("#3399FF"), QColor("#00CC44"), QColor("#00FFCC")};
    for (int w = 0; w < 3; ++w) {
        QPainterPath path;
        const double base = s * (0.62 + 0.08 * w);
        path.moveTo(0, base);
        // One and a half sine periods span the width; w shifts each wave by one radian.
        for (int x = 0; x <= size; x += 2)
            path.lineTo(x, base + std::sin(x / s * 6.283 * 1.5 + w) * s * 0.025);
        path.lineTo(s, s);
        path.lineTo(0, s);
        path.closeSubpath();
        QColor col = waves[w];
        col.setAlpha(150 + 35 * w);
        p.fillPath(path, col);
    }
    // Drops the clip, which would cut off the outer half of the ring's stroke.
    p.restore();

    // Neon ring.
    QPen ring(QColor("#00FFCC"));
    ring.setWidthF(s * 0.035);
    p.setPen(ring);
    // restore() brought back the disc's gradient brush, which would paint over the rays and waves.
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, s * 0.45, s * 0.45);
    QPen inner(QColor("#FF0055"));
    inner.setWidthF(s * 0.012);
    p.setPen(inner);
    p.drawEllipse(c, s * 0.41, s * 0.41);
    // Painting must be finished before the image is saved.
    p.end();
    if (!img.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
