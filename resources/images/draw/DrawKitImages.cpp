// Draws the widget kit's images (the project's own artwork) into a folder as PNG files:
//   norvane-draw-images <folder>
// The PNGs are kept in resources/images and compiled into the kit; run this only to change them.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cstdio>
#include <functional>
#include <iterator>

namespace {

using Drawing = std::function<void(QPainter&, const QSizeF&)>;

QColor grey(double white, double alpha = 1.0) {
    return QColor::fromRgbF(float(white), float(white), float(white), float(alpha));
}

bool save(const QString& folder, const QString& name, QSize size, const Drawing& draw) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    draw(painter, QSizeF(size));
    painter.end();
    const QString path = folder + "/" + name + ".png";
    if (!image.save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

QFont boldFont(int pixels) {
    QFont font("DejaVu Sans");
    font.setPixelSize(pixels);
    font.setBold(true);
    return font;
}

// A cross of two strokes inside the square of the given side, inset by the margin.
void drawCross(QPainter& painter, double side, double margin, const QPen& pen) {
    painter.setPen(pen);
    painter.drawLine(QPointF(margin, margin), QPointF(side - margin, side - margin));
    painter.drawLine(QPointF(side - margin, margin), QPointF(margin, side - margin));
}

void miniLogo(QPainter& p, const QSizeF&) {
    // A rounded badge with a cloud and an arrow going up into it, then two bars as a word mark.
    QLinearGradient badge(0, 3, 0, 39);
    badge.setColorAt(0, QColor(88, 170, 240));
    badge.setColorAt(1, QColor(22, 96, 184));
    p.setPen(QPen(QColor(255, 255, 255, 200), 1.5));
    p.setBrush(badge);
    p.drawRoundedRect(QRectF(2, 3, 36, 36), 8, 8);
    QPainterPath cloud;
    cloud.addEllipse(QRectF(8, 16, 12, 10));
    cloud.addEllipse(QRectF(13, 11, 14, 14));
    cloud.addEllipse(QRectF(21, 16, 11, 10));
    cloud.addRect(QRectF(13, 20, 14, 6));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 235));
    p.drawPath(cloud.simplified());
    QPainterPath arrow;
    arrow.moveTo(20, 13);
    arrow.lineTo(25, 19);
    arrow.lineTo(22, 19);
    arrow.lineTo(22, 32);
    arrow.lineTo(18, 32);
    arrow.lineTo(18, 19);
    arrow.lineTo(15, 19);
    arrow.closeSubpath();
    p.setBrush(QColor(22, 96, 184));
    p.drawPath(arrow);
    p.setBrush(QColor(235, 240, 246));
    p.drawRoundedRect(QRectF(46, 12, 66, 8), 4, 4);
    p.setBrush(QColor(150, 170, 190));
    p.drawRoundedRect(QRectF(46, 25, 44, 5), 2.5, 2.5);
}

void infoCloseButton(QPainter& p, const QSizeF& size) {
    const QRectF circle(3, 3, size.width() - 6, size.height() - 6);
    p.setPen(QPen(grey(1.0, 0.9), 1.5));
    p.setBrush(grey(0.0, 0.75));
    p.drawEllipse(circle);
    drawCross(p, size.width(), 8.5, QPen(grey(1.0), 2.0, Qt::SolidLine, Qt::RoundCap));
}

void hudCloseButton(QPainter& p, const QSizeF& size) {
    QRadialGradient body(QPointF(5.5, 4.5), 7);
    body.setColorAt(0, grey(0.92));
    body.setColorAt(1, grey(0.66));
    p.setPen(QPen(grey(0.35), 1.0));
    p.setBrush(body);
    p.drawEllipse(QRectF(0.5, 0.5, size.width() - 1, size.height() - 1));
    drawCross(p, size.width(), 4.0, QPen(grey(0.2), 1.5, Qt::SolidLine, Qt::RoundCap));
}

Drawing textButton(const QColor& top, const QColor& bottom, const QString& text) {
    return [=](QPainter& p, const QSizeF& size) {
        QLinearGradient fill(0, 0, 0, size.height());
        fill.setColorAt(0, top);
        fill.setColorAt(1, bottom);
        p.setPen(QPen(grey(1.0, 0.6), 1.0));
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(0.5, 0.5, size.width() - 1, size.height() - 1), 5, 5);
        p.setFont(boldFont(11));
        p.setPen(grey(0.0, 0.5));
        p.drawText(QRectF(0, 1, size.width(), size.height()), Qt::AlignCenter, text);
        p.setPen(grey(1.0));
        p.drawText(QRectF(0, 0, size.width(), size.height()), Qt::AlignCenter, text);
    };
}

// A quarter of the rim that rounds a window's corner (light at the top, dark at the bottom),
// drawn round the image's inner corner so that only the outer quarter shows.
Drawing windowCorner(bool right, bool bottom) {
    return [=](QPainter& p, const QSizeF& size) {
        const double r = size.width();
        p.setPen(QPen(bottom ? grey(0.25, 0.9) : grey(1.0, 0.85), 1.0));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(right ? 0 : r, bottom ? 0 : r), r - 0.5, r - 0.5);
    };
}

void resizeControl(QPainter& p, const QSizeF& size) {
    const double s = size.width();
    for (int i = 0; i < 3; ++i) {
        const double inset = 2.0 + 3.0 * i;
        p.setPen(QPen(grey(1.0, 0.8), 1.0));
        p.drawLine(QPointF(inset + 1, s), QPointF(s, inset + 1));
        p.setPen(QPen(grey(0.3, 0.8), 1.0));
        p.drawLine(QPointF(inset, s), QPointF(s, inset));
    }
}

// The polished window's strips: top strips have the window body's colour in their first row
// (the top-middle pixel (0, 0) gives the body its colour) and under it a light band that
// fades into the body; bottom strips darken towards a rim at the bottom edge. Corner pieces of
// the flat set carry its side rim on their outer side (side -1 left, 1 right, 0 none).
Drawing polishedStrip(double body, double edge, bool top, int side) {
    return [=](QPainter& p, const QSizeF& size) {
        const double w = size.width();
        const double h = size.height();
        p.setRenderHint(QPainter::Antialiasing, false);
        QLinearGradient fill(0, top ? 1 : 0, 0, h);
        fill.setColorAt(0, grey(top ? edge : body));
        fill.setColorAt(1, grey(top ? body : edge));
        p.fillRect(QRectF(0, 0, w, h), fill);
        const QColor rim = grey(0.55);
        if (top)
            p.fillRect(QRectF(0, 0, w, 1), grey(body));
        else
            p.fillRect(QRectF(0, h - 1, w, 1), rim);
        if (side < 0)
            p.fillRect(QRectF(0, 0, 1, h), rim);
        if (side > 0)
            p.fillRect(QRectF(w - 1, 0, 1, h), rim);
    };
}

Drawing sideEdge() {
    return [](QPainter& p, const QSizeF& size) {
        p.setPen(Qt::NoPen);
        p.setBrush(grey(0.55));
        p.drawRect(QRectF(0, 0, size.width(), size.height()));
    };
}

Drawing highlight(const QColor& top, const QColor& bottom, const QColor& rim) {
    return [=](QPainter& p, const QSizeF& size) {
        QLinearGradient fill(0, 0, 0, size.height());
        fill.setColorAt(0, top);
        fill.setColorAt(1, bottom);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.fillRect(QRectF(0, 0, size.width(), size.height()), fill);
        p.fillRect(QRectF(0, 0, size.width(), 1), rim);
    };
}

// A day toggle of the schedule sheet's day control: a rounded plate, blue when the day is on.
Drawing dayPlate(const QColor& top, const QColor& bottom) {
    return [=](QPainter& p, const QSizeF& size) {
        QLinearGradient fill(0, 0, 0, size.height());
        fill.setColorAt(0, top);
        fill.setColorAt(1, bottom);
        p.setPen(QPen(grey(0.45), 1.0));
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(0.5, 0.5, size.width() - 1, size.height() - 1), 6, 6);
    };
}

// The count badge of a drag of several rows: a red pill, wider for longer counts.
Drawing dragBadge() {
    return [](QPainter& p, const QSizeF& size) {
        p.setPen(QPen(grey(1.0), 1.5));
        p.setBrush(QColor(214, 40, 40));
        const double h = size.height() - 2;
        p.drawRoundedRect(QRectF(1, 1, size.width() - 2, h), h / 2, h / 2);
    };
}

// The scheduler toolbar's icons: a plain pictogram on a round plate of the given colour.
Drawing toolbarIcon(const QColor& plate, const std::function<void(QPainter&)>& glyph) {
    return [=](QPainter& p, const QSizeF& size) {
        QRadialGradient fill(QPointF(size.width() * 0.4, size.height() * 0.35), size.width() * 0.6);
        fill.setColorAt(0, plate.lighter(140));
        fill.setColorAt(1, plate);
        p.setPen(QPen(plate.darker(150), 1.0));
        p.setBrush(fill);
        p.drawEllipse(QRectF(1, 1, size.width() - 2, size.height() - 2));
        p.setPen(QPen(grey(1.0), 3.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(grey(1.0));
        glyph(p);
    };
}

void pencil(QPainter& p) {
    p.drawLine(QPointF(10, 22), QPointF(21, 11));
    p.drawLine(QPointF(9, 23), QPointF(11, 21));
}

void lightning(QPainter& p) {
    const QPointF bolt[] = {{18, 6}, {10, 18}, {16, 18}, {13, 26}, {22, 13}, {16, 13}};
    p.setPen(Qt::NoPen);
    p.drawPolygon(bolt, 6);
}

void circularArrow(QPainter& p) {
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(9, 9, 14, 14), 60 * 16, 280 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(grey(1.0));
    const QPointF head[] = {{19, 6}, {24, 11}, {18, 13}};
    p.drawPolygon(head, 3);
}

void stopSquare(QPainter& p) {
    p.setPen(Qt::NoPen);
    p.drawRect(QRectF(11, 11, 10, 10));
}

void plusMark(QPainter& p) {
    p.drawLine(QPointF(16, 10), QPointF(16, 22));
    p.drawLine(QPointF(10, 16), QPointF(22, 16));
}

void crossMark(QPainter& p) {
    p.drawLine(QPointF(11, 11), QPointF(21, 21));
    p.drawLine(QPointF(21, 11), QPointF(11, 21));
}

// The monitor's tray icon, drawn on a 22-point grid and scaled to the image: a cloud with an arrow
// going up cut out of it, in one dark tone with a light rim, so that it reads on light and dark
// panels and a panel that tints icons keeps its shape. The upgrade variant carries a round badge
// with an exclamation mark cut out of it at its lower right.
QPainterPath trayCloud() {
    // The puffs overlap: their union, not their odd-even fill, is the cloud.
    QPainterPath cloud;
    cloud.setFillRule(Qt::WindingFill);
    cloud.addRoundedRect(QRectF(2, 11, 18, 7.5), 3.5, 3.5);
    cloud.addEllipse(QPointF(7, 11.5), 4, 4);
    cloud.addEllipse(QPointF(12, 8.5), 5.5, 5.5);
    cloud.addEllipse(QPointF(16.5, 11.5), 3.5, 3.5);
    QPainterPath arrow;
    const QPointF head[] = {{12, 5.5},    {15.5, 10}, {13.2, 10}, {13.2, 18.5},
                            {10.8, 18.5}, {10.8, 10}, {8.5, 10}};
    arrow.addPolygon(QPolygonF(QList<QPointF>(std::begin(head), std::end(head))));
    arrow.closeSubpath();
    return cloud.simplified().subtracted(arrow);
}

Drawing trayIcon(bool upgrade) {
    return [=](QPainter& p, const QSizeF& size) {
        p.scale(size.width() / 22.0, size.height() / 22.0);
        QPainterPath shape = trayCloud();
        if (upgrade) {
            QPainterPath gap;
            gap.addEllipse(QPointF(16.5, 16.5), 6, 6);
            QPainterPath badge;
            badge.addEllipse(QPointF(16.5, 16.5), 4.8, 4.8);
            QPainterPath mark;
            mark.addRoundedRect(QRectF(15.7, 13, 1.6, 4.3), 0.8, 0.8);
            mark.addEllipse(QPointF(16.5, 19.2), 0.95, 0.95);
            shape = shape.subtracted(gap).united(badge.subtracted(mark));
        }
        p.setPen(QPen(grey(1.0, 0.7), 1.0));
        p.setBrush(grey(0.2));
        p.drawPath(shape);
    };
}

// The metal bar of a table's column headers and of the backup-set headings: light at the top,
// a darker rim at the bottom.
Drawing metalBar(double top, double bottom) {
    return [=](QPainter& p, const QSizeF& size) {
        QLinearGradient fill(0, 0, 0, size.height());
        fill.setColorAt(0, grey(top));
        fill.setColorAt(1, grey(bottom));
        p.setRenderHint(QPainter::Antialiasing, false);
        p.fillRect(QRectF(QPointF(0, 0), size), fill);
        p.fillRect(QRectF(0, size.height() - 1, size.width(), 1), grey(bottom - 0.2));
    };
}

// The heading's disclosure: a triangle pointing down while the area shows, right while it hides.
Drawing disclosure(bool expanded) {
    return [=](QPainter& p, const QSizeF& size) {
        const double s = size.width();
        const QPointF down[] = {{2, 4}, {s - 2, 4}, {s / 2, s - 3}};
        const QPointF right[] = {{4, 2}, {s - 3, s / 2}, {4, s - 2}};
        p.setPen(Qt::NoPen);
        p.setBrush(grey(0.3));
        p.drawPolygon(expanded ? down : right, 3);
    };
}

// The local files table's places: a folder in the windows' blue with the place's pictogram on it.
Drawing place(const std::function<void(QPainter&)>& glyph) {
    return [=](QPainter& p, const QSizeF& size) {
        p.scale(size.width() / 32.0, size.height() / 32.0);
        p.setPen(QPen(QColor(40, 90, 160), 1.0));
        p.setBrush(QColor(120, 170, 228));
        p.drawRoundedRect(QRectF(2.5, 5.5, 12, 6), 2, 2);
        QLinearGradient fill(0, 8, 0, 28);
        fill.setColorAt(0, QColor(150, 196, 244));
        fill.setColorAt(1, QColor(80, 136, 210));
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(2.5, 8.5, 27, 20), 2.5, 2.5);
        p.setPen(QPen(QColor(30, 70, 130), 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(QColor(30, 70, 130));
        glyph(p);
    };
}

void screenGlyph(QPainter& p) {
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(10, 13, 12, 8));
    p.drawLine(QPointF(16, 21), QPointF(16, 24));
}

void pageGlyph(QPainter& p) {
    for (const double y : {13.0, 17.0, 21.0, 25.0})
        p.drawLine(QPointF(10, y), QPointF(22, y));
}

void arrowDownGlyph(QPainter& p) {
    p.drawLine(QPointF(16, 12), QPointF(16, 24));
    p.drawLine(QPointF(11, 19), QPointF(16, 24));
    p.drawLine(QPointF(21, 19), QPointF(16, 24));
}

void noteGlyph(QPainter& p) {
    p.drawLine(QPointF(19, 12), QPointF(19, 22));
    p.drawEllipse(QPointF(16.5, 23), 2.5, 2);
}

void mountainGlyph(QPainter& p) {
    const QPointF hill[] = {{9, 25}, {14, 16}, {18, 22}, {20, 19}, {24, 25}};
    p.drawPolygon(hill, 5);
}

void filmGlyph(QPainter& p) {
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(10, 13, 12, 11));
    p.drawLine(QPointF(13, 13), QPointF(13, 24));
    p.drawLine(QPointF(19, 13), QPointF(19, 24));
}

void houseGlyph(QPainter& p) {
    const QPointF house[] = {{16, 11}, {24, 18}, {22, 18}, {22, 25}, {10, 25}, {10, 18}, {8, 18}};
    p.drawPolygon(house, 7);
}

void noGlyph(QPainter&) {}

// The remote browser's computer folder: a screen on a stand, in the windows' blue.
void computer(QPainter& p, const QSizeF& size) {
    p.scale(size.width() / 32.0, size.height() / 32.0);
    QLinearGradient glass(0, 5, 0, 22);
    glass.setColorAt(0, QColor(150, 196, 244));
    glass.setColorAt(1, QColor(80, 136, 210));
    p.setPen(QPen(QColor(40, 90, 160), 1.5));
    p.setBrush(glass);
    p.drawRoundedRect(QRectF(3.5, 5.5, 25, 17), 2, 2);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 90, 160));
    const QPointF stand[] = {{13, 23}, {19, 23}, {21, 27}, {11, 27}};
    p.drawPolygon(stand, 4);
    p.drawRoundedRect(QRectF(8, 27, 16, 2.5), 1, 1);
}

void clockGlyph(QPainter& p) {
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(16, 18.5), 6.5, 6.5);
    p.drawLine(QPointF(16, 18.5), QPointF(16, 14));
    p.drawLine(QPointF(16, 18.5), QPointF(19, 20));
}

} // namespace

// The login window's ground, tiled: the windows' blue-grey with a lighter pinstripe rising along
// each tile's diagonal, pixel by pixel so that the tiles join without seams.
void loginWindowPattern(QPainter& p, const QSizeF& size) {
    p.fillRect(QRectF(QPointF(0, 0), size), QColor(221, 226, 234));
    const int side = int(size.width());
    for (int x = 0; x < side; ++x)
        p.fillRect(QRect(x, side - 1 - x, 1, 1), QColor(240, 243, 248));
}

// The main window's schedule strip: a light plate with a soft fall from top to bottom and a thin
// edge, for dark text to stand on; scaled to the strip's width.
void scheduleLabel(QPainter& p, const QSizeF& size) {
    QLinearGradient fill(0, 0, 0, size.height());
    fill.setColorAt(0, QColor(250, 251, 253));
    fill.setColorAt(1, QColor(222, 228, 236));
    p.setPen(QPen(QColor(168, 178, 192), 1.0));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(0.5, 0.5, size.width() - 1, size.height() - 1), 6, 6);
}

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);

    const double body = 0.84;
    const double flatBody = 0.91;
    const struct {
        const char* name;
        QSize size;
        Drawing draw;
    } images[] = {
        {"MiniLogo", {120, 42}, miniLogo},
        {"InfoCloseButton", {24, 24}, infoCloseButton},
        {"HUDCloseButton", {13, 13}, hudCloseButton},
        {"btn_viewLog", {85, 20}, textButton(QColor(120, 128, 138), QColor(62, 68, 76), "View Log")},
        {"btn_upgrade", {85, 20}, textButton(QColor(250, 170, 60), QColor(214, 110, 20), "Upgrade")},
        {"IWWindowCornerTL", {5, 5}, windowCorner(false, false)},
        {"IWWindowCornerTR", {5, 5}, windowCorner(true, false)},
        {"IWWindowCornerBL", {5, 5}, windowCorner(false, true)},
        {"IWWindowCornerBR", {5, 5}, windowCorner(true, true)},
        {"IWWindowResizeControl", {12, 12}, resizeControl},
        {"top_left", {8, 24}, polishedStrip(body, 0.95, true, 0)},
        {"top_middle", {8, 24}, polishedStrip(body, 0.95, true, 0)},
        {"top_right", {8, 24}, polishedStrip(body, 0.95, true, 0)},
        {"bottom_left", {8, 12}, polishedStrip(body, 0.74, false, 0)},
        {"bottom_middle", {8, 12}, polishedStrip(body, 0.74, false, 0)},
        {"bottom_right", {8, 12}, polishedStrip(body, 0.74, false, 0)},
        {"flat_top_left", {8, 24}, polishedStrip(flatBody, 0.98, true, -1)},
        {"flat_top_middle", {8, 24}, polishedStrip(flatBody, 0.98, true, 0)},
        {"flat_top_right", {8, 24}, polishedStrip(flatBody, 0.98, true, 1)},
        {"flat_bottom_left", {8, 12}, polishedStrip(flatBody, 0.82, false, -1)},
        {"flat_bottom_middle", {8, 12}, polishedStrip(flatBody, 0.82, false, 0)},
        {"flat_bottom_right", {8, 12}, polishedStrip(flatBody, 0.82, false, 1)},
        {"middle_left", {1, 8}, sideEdge()},
        {"middle_right", {1, 8}, sideEdge()},
        {"highlight_light_blue",
         {8, 18},
         highlight(QColor(92, 150, 222), QColor(36, 98, 190), QColor(70, 120, 200))},
        {"highlight_grey", {8, 18}, highlight(grey(0.78), grey(0.6), grey(0.68))},
        {"selectionGradientBlue",
         {8, 18},
         highlight(QColor(110, 160, 226), QColor(50, 110, 200), QColor(80, 130, 210))},
        {"selectionGradientGrey", {8, 18}, highlight(grey(0.85), grey(0.7), grey(0.76))},
        {"DaySelected", {60, 40}, dayPlate(QColor(120, 176, 240), QColor(40, 104, 196))},
        {"DayDeselected", {60, 40}, dayPlate(grey(0.97), grey(0.82))},
        {"drag1", {22, 16}, dragBadge()},
        {"drag2", {28, 16}, dragBadge()},
        {"drag3", {34, 16}, dragBadge()},
        {"drag4", {40, 16}, dragBadge()},
        {"schedule_new", {32, 32}, toolbarIcon(QColor(60, 120, 200), plusMark)},
        {"schedule_edit", {32, 32}, toolbarIcon(QColor(60, 120, 200), pencil)},
        {"schedule_immidiate", {32, 32}, toolbarIcon(QColor(40, 150, 80), lightning)},
        {"schedule_refresh", {32, 32}, toolbarIcon(QColor(70, 140, 190), circularArrow)},
        {"schedule_stop_transfer", {32, 32}, toolbarIcon(QColor(200, 120, 30), stopSquare)},
        {"schedule_delete", {32, 32}, toolbarIcon(QColor(190, 50, 50), crossMark)},
        {"NorvaneMenuIcon", {22, 22}, trayIcon(false)},
        {"NorvaneMenuIcon@2x", {44, 44}, trayIcon(false)},
        {"NorvaneUpgradeMenuIcon", {22, 22}, trayIcon(true)},
        {"NorvaneUpgradeMenuIcon@2x", {44, 44}, trayIcon(true)},
        {"login_window", {8, 8}, loginWindowPattern},
        {"highlight_blue",
         {8, 18},
         highlight(QColor(84, 140, 214), QColor(28, 84, 172), QColor(60, 110, 190))},
        {"metal_column_header", {8, 22}, metalBar(0.96, 0.8)},
        {"backupset_heading", {8, 24}, metalBar(0.9, 0.72)},
        {"nvm_collapse", {13, 13}, disclosure(true)},
        {"nvm_expand", {13, 13}, disclosure(false)},
        {"Desktop", {32, 32}, place(screenGlyph)},
        {"Documents", {32, 32}, place(pageGlyph)},
        {"Downloads", {32, 32}, place(arrowDownGlyph)},
        {"Music", {32, 32}, place(noteGlyph)},
        {"Pictures", {32, 32}, place(mountainGlyph)},
        {"Movies", {32, 32}, place(filmGlyph)},
        {"Home", {32, 32}, place(houseGlyph)},
        {"timemachine", {32, 32}, place(clockGlyph)},
        {"browser_folder", {32, 32}, place(noGlyph)},
        {"browser_computer", {32, 32}, computer},
        {"nve_schedule_label", {400, 34}, scheduleLabel},
    };
    for (const auto& image : images) {
        if (!save(folder, image.name, image.size, image.draw))
            return 1;
    }
    return 0;
}
