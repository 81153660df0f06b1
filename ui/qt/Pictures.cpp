/*
 * Paints each of the window's pictures with QPainter onto a new transparent pixmap from Blank,
 * whose device pixel ratio lets every drawing use the picture's own units (0 to 64 for a tile, 147
 * by 65 for the banner) at any scale. The four tiles share DrawTileGround and then draw their own
 * sign on it; the banner and the program's icon share DrawSeedling, which draws in a 100-unit
 * square scaled to the size asked. Nothing is kept between calls: each call paints a new pixmap.
 */
#include "ui/qt/Pictures.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace qinghe::ui {
namespace {

// The edge of the four tile pictures in their own units; the header promises 64 x 64.
constexpr int kTile = 64;

// A transparent picture of width x height at scale, painted in the picture's own units.
QPixmap Blank(int width, int height, qreal scale) {
    // qRound rounds half away from zero, so the banner (147 x 65) at scale 1.5 is 221 x 98 pixels
    // (220.5 and 97.5 rounded up), and at scale 2 it is 294 x 130.
    QPixmap pixmap(qRound(width * scale), qRound(height * scale));
    // With this ratio set, a painter on the pixmap takes coordinates in the picture's units, so
    // callers never multiply by scale themselves.
    pixmap.setDevicePixelRatio(scale);
    // A new QPixmap's contents are undefined; filling it first keeps the corners outside the
    // rounded shapes transparent.
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// A soft rounded square in the tile's colour, the common ground of the four tiles.
void DrawTileGround(QPainter& p, QColor colour) {
    // The painter is not saved here, so antialiasing and the pen and brush stay set for whatever
    // the tile draws next; each caller sets its own pen and brush before drawing.
    p.setRenderHint(QPainter::Antialiasing);
    // The gradient runs from top to bottom of the square, lighter above, so the ground looks lit
    // from the top.
    QLinearGradient fill(0, 6, 0, 58);
    fill.setColorAt(0, colour.lighter(135));
    fill.setColorAt(1, colour);
    p.setPen(QPen(colour.darker(130), 1.5));
    p.setBrush(fill);
    // The square spans x 8.5 to 55.5 and y 4.5 to 51.5, leaving the lower 12 units of the tile
    // empty.
    p.drawRoundedRect(QRectF(8.5, 4.5, 47, 47), 10, 10);
}

// A stalk with two leaves and a drooping ear of grain, drawn into the unit square scaled to size.
void DrawSeedling(QPainter& p, qreal size) {
    p.save();
    // The drawing below uses a 0 to 100 square; for the banner's 57 the stalk's foot at (50, 94)
    // lands at (28.5, 53.58) before the caller's translation.
    p.scale(size / 100.0, size / 100.0);
    p.setRenderHint(QPainter::Antialiasing);

    QPainterPath stalk;
    stalk.moveTo(50, 94);
    stalk.cubicTo(50, 70, 52, 45, 58, 22);
    p.setPen(QPen(QColor(46, 125, 50), 6, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(stalk);

    p.setPen(Qt::NoPen);
    p.setBrush(QColor(76, 175, 80));
    QPainterPath leftLeaf;
    leftLeaf.moveTo(50, 76);
    leftLeaf.cubicTo(36, 74, 18, 62, 12, 44);
    leftLeaf.cubicTo(30, 48, 44, 58, 50, 70);
    p.drawPath(leftLeaf);
    QPainterPath rightLeaf;
    rightLeaf.moveTo(51, 62);
    rightLeaf.cubicTo(64, 58, 80, 50, 90, 34);
    rightLeaf.cubicTo(72, 36, 58, 46, 52, 56);
    p.drawPath(rightLeaf);

    // The ear: a row of grains bending over to the right.
    p.setBrush(QColor(205, 170, 60));
    // Six grains from the stalk's tip at (58, 22) curving right and down to x 83, each an ellipse
    // 10 by 7.2 units.
    const QPointF grains[] = {{58, 20}, {64, 14}, {71, 12}, {77, 15}, {81, 21}, {83, 28}};
    for (const QPointF& g : grains) {
        p.drawEllipse(g, 5, 3.6);
    }
    // Restores the caller's transform, so a caller's own translation stays in force after the
    // seedling.
    p.restore();
}

} // namespace

QPixmap SavePicture(qreal scale) {
    QPixmap pixmap = Blank(kTile, kTile, scale);
    QPainter p(&pixmap);
    DrawTileGround(p, QColor(33, 110, 190));
    // A diskette: body, metal shutter and paper label.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(20, 40, 80));
    // The diskette's body spans x 18 to 46 and y 14 to 42, centred on the tile's square.
    p.drawRoundedRect(QRectF(18, 14, 28, 28), 3, 3);
    p.setBrush(QColor(200, 205, 215));
    p.drawRect(QRectF(24, 14, 16, 9));
    p.setBrush(QColor(20, 40, 80));
    // A darker slot inside the shutter, drawn after it so it shows on top.
    p.drawRect(QRectF(34, 16, 3, 5));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(22, 28, 20, 12));
    return pixmap;
}

QPixmap HelpPicture(qreal scale) {
    QPixmap pixmap = Blank(kTile, kTile, scale);
    QPainter p(&pixmap);
    DrawTileGround(p, QColor(245, 150, 30));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // The white disc is centred at (32, 28) with radius 15, and the mark and dot below stay inside
    // it.
    p.drawEllipse(QPointF(32, 28), 15, 15);
    // The question mark as strokes, so that it looks the same whatever fonts are installed.
    QPainterPath mark;
    mark.moveTo(27, 24);
    mark.cubicTo(27, 18, 37, 18, 37, 24);
    mark.cubicTo(37, 28, 32, 28, 32, 32);
    p.setPen(QPen(QColor(200, 110, 10), 3.5, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(mark);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(200, 110, 10));
    // The mark's stroke ends at y 32; the dot, centred at 37.5 with radius 2.2, leaves a gap below
    // it.
    p.drawEllipse(QPointF(32, 37.5), 2.2, 2.2);
    return pixmap;
}

QPixmap UpdatePicture(qreal scale) {
    QPixmap pixmap = Blank(kTile, kTile, scale);
    QPainter p(&pixmap);
    DrawTileGround(p, QColor(60, 160, 70));
    // A circular arrow.
    p.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Angles are in sixteenths of a degree: the arc starts at 100 degrees, just left of the top,
    // and runs 290 degrees anticlockwise, leaving a 70-degree gap.
    p.drawArc(QRectF(19, 15, 26, 26), 100 * 16, 290 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // The head sits at the arc's start, near (29.7, 15.2) on the circle of radius 13 around (32,
    // 28).
    const QPointF head[] = {{26, 10}, {35, 16.5}, {25, 22}};
    p.drawPolygon(head, 3);
    return pixmap;
}

QPixmap MoreSoftwarePicture(qreal scale) {
    QPixmap pixmap = Blank(kTile, kTile, scale);
    QPainter p(&pixmap);
    DrawTileGround(p, QColor(130, 80, 180));
    // Four application squares.
    const QColor colours[] = {QColor(255, 205, 60), QColor(120, 220, 140), QColor(110, 190, 255),
                              QColor(255, 130, 120)};
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 4; ++i) {
        p.setBrush(colours[i]);
        // i % 2 picks the column and i / 2 the row: i = 3 gives (33, 29). The 12-unit squares on a
        // 15-unit pitch leave 3-unit gaps and span x 18 to 45.
        p.drawRoundedRect(QRectF(18 + (i % 2) * 15, 14 + (i / 2) * 15, 12, 12), 3, 3);
    }
    return pixmap;
}

QPixmap BannerPicture(qreal scale) {
    QPixmap pixmap = Blank(147, 65, scale);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, 147, 0);
    fill.setColorAt(0, QColor(232, 246, 226));
    fill.setColorAt(1, QColor(200, 232, 190));
    p.setPen(QPen(QColor(140, 190, 130), 1));
    p.setBrush(fill);
    // Inset by half a unit and one unit narrower and shorter, so the 1-unit border lies wholly
    // inside the 147 x 65 picture.
    p.drawRoundedRect(QRectF(0.5, 0.5, 146, 64), 8, 8);

    p.save();
    p.translate(4, 4);
    // A seedling 57 units square, placed 4 units in from the top-left corner, fills the left part
    // up to x 61; the texts start right of it.
    DrawSeedling(p, 57);
    p.restore();

    QFont name(QStringLiteral("黑体"));
    name.setPixelSize(24);
    name.setBold(true);
    p.setFont(name);
    p.setPen(QColor(40, 110, 45));
    p.drawText(QRectF(62, 6, 82, 30), Qt::AlignCenter, QStringLiteral("青禾"));
    QFont line(QStringLiteral("宋体"));
    line.setPixelSize(11);
    p.setFont(line);
    p.setPen(QColor(70, 90, 70));
    p.drawText(QRectF(60, 36, 86, 22), Qt::AlignCenter, QStringLiteral("编码转换器"));
    return pixmap;
}

QPixmap ProgramIcon(int size) {
    // Always at scale 1: the icon is asked for by its pixel size, for example 16, 32, 48 or 256.
    QPixmap pixmap = Blank(size, size, 1);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(236, 248, 230));
    // A corner radius of 18% of the edge: 2.88 pixels at 16, 46.08 at 256.
    p.drawRoundedRect(QRectF(0, 0, size, size), size * 0.18, size * 0.18);
    // The seedling is drawn across the whole square, over the rounded ground.
    DrawSeedling(p, size);
    return pixmap;
}

} // namespace qinghe::ui
