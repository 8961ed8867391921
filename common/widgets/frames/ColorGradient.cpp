/*
 * Works out the colours between ordered stops, paints them through Qt's gradients, and writes and
 * reads them as archived objects. Stops are added through withElement, which keeps the list in
 * position order; stopsAround and shadingStops rely on that order. A fill goes from fillRect or
 * radialFillRect to paintShading, which takes its stops from shadingStops: linear stops go to Qt
 * almost as they are, while the hue modes are sampled through colorAtPosition. The one shared
 * state is the program-wide shading function, which replaces the stops in fills but not in
 * colorAtPosition.
 */
#include "ColorGradient.h"

#include "TraceSink.h"

#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace {

const char* const className = "ColorGradient";
const QString countKey = QStringLiteral("ColorGradientElementCount");
const QString modeKey = QStringLiteral("ColorGradientBlendingMode");
// Values of a stop in the archive, in the order they are written.
const int valuesPerStop = 5;
// Enough samples that a hue ramp shows no steps on any window's width.
const int chromaticSamples = 64;

struct Rgba {
    float red, green, blue, alpha;
};

struct Hsva {
    float hue, saturation, value, alpha;
};

// The colour is brought to RGB first, so one made from hue, saturation and value, like those of
// hydrogenSpectrumGradient, is stored by its red, green and blue.
ColorGradientElement elementOf(const QColor& color, float position) {
    const QColor rgb = color.toRgb();
    return {rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF(), position};
}

// Elements may hold components outside 0 to 1, since neither initWithCoder nor
// gradientWithAlphaComponent limits them. They are held to the range only here, on the way out:
// 1.2 is drawn as 1.
QColor colorOf(const Rgba& rgba) {
    const auto unit = [](float value) { return std::clamp(value, 0.0f, 1.0f); };
    return QColor::fromRgbF(unit(rgba.red), unit(rgba.green), unit(rgba.blue), unit(rgba.alpha));
}

Rgba rgbaOf(const ColorGradientElement& element) {
    return {element.red, element.green, element.blue, element.alpha};
}

float between(float from, float to, float share) {
    return from + (to - from) * share;
}

// The hue is undefined (NaN) for greys.
Hsva hsvOf(const ColorGradientElement& element) {
    const float r = element.red, g = element.green, b = element.blue;
    const float max = std::max({r, g, b});
    const float min = std::min({r, g, b});
    Hsva hsv{std::numeric_limits<float>::quiet_NaN(), 0, max, element.alpha};
    if (max == min)
        return hsv;
    const float range = max - min;
    // The largest component picks the third of the colour wheel, and the other two give the offset
    // in it. With red largest and green below blue the offset is negative, so a full turn is
    // added: (1, 0, 0.5) gives 60 * -0.5 + 360 = 330.
    if (max == r)
        hsv.hue = 60 * (g - b) / range + (g < b ? 360 : 0);
    else if (max == g)
        hsv.hue = 60 * (b - r) / range + 120;
    else
        hsv.hue = 60 * (r - g) / range + 240;
    hsv.saturation = max == 0 ? 0 : 1 - min / max;
    return hsv;
}

// The hue is taken modulo 359, not 360, as every program's gradients have always drawn it.
Rgba rgbaOf(const Hsva& hsv) {
    // Callers must replace an undefined hue first, as a NaN cannot be turned into a sector. The
    // modulo also brings back hues that chromaticAt raised by 360: 390 becomes 31.
    const float h = std::fmod(hsv.hue, 359.0f) / 60;
    const int sector = int(std::floor(h)) % 6;
    const float f = h - std::floor(h);
    const float v = hsv.value, s = hsv.saturation;
    const float p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    const float a = hsv.alpha;
    // Each sector covers 60 degrees, in which one component is at its highest, one at its lowest
    // and one moving between them. Hue 90 at full saturation and value is sector 1 with f = 0.5,
    // so q = 0.5 and the colour is (0.5, 1, 0).
    switch (sector) {
    case 0:
        return {v, t, p, a};
    case 1:
        return {q, v, p, a};
    case 2:
        return {p, v, t, a};
    case 3:
        return {p, q, v, a};
    case 4:
        return {t, p, v, a};
    default:
        return {v, p, q, a};
    }
}

// The stops either side of the position: the last one below it (the first when none is) and
// the one after that (itself when it is the last).
std::pair<qsizetype, qsizetype> stopsAround(const QList<ColorGradientElement>& elements, float position) {
    // With stops at 0, 0.5, 0.5 and 1, position 0.5 gives the pair 0 and 1, so the first of the
    // two equal stops supplies the colour; position 0.6 gives 2 and 3. The list must not be empty,
    // or the second index would be -1.
    qsizetype below = 0;
    for (qsizetype i = 0; i < elements.size() && elements.at(i).position < position; ++i)
        below = i;
    return {below, std::min(below + 1, elements.size() - 1)};
}

Rgba linearAt(const ColorGradientElement& a, const ColorGradientElement& b, float position) {
    // These two tests come before the division, so two stops at one position never divide by zero,
    // and positions beyond the end stops take the end colours.
    if (position <= a.position)
        return rgbaOf(a);
    if (position >= b.position)
        return rgbaOf(b);
    const float share = (position - a.position) / (b.position - a.position);
    return {between(a.red, b.red, share), between(a.green, b.green, share), between(a.blue, b.blue, share),
            between(a.alpha, b.alpha, share)};
}

Rgba chromaticAt(const ColorGradientElement& a, const ColorGradientElement& b, float position,
                 ColorGradient::BlendingMode mode) {
    Hsva from = hsvOf(a);
    Hsva to = hsvOf(b);
    // A grey borrows the hue of the other stop, so only saturation and value change on the way and
    // no foreign hues appear. Two greys get hue 0, which their zero saturation hides.
    if (std::isnan(from.hue) && std::isnan(to.hue))
        from.hue = to.hue = 0;
    else if (std::isnan(from.hue))
        from.hue = to.hue;
    else if (std::isnan(to.hue))
        to.hue = from.hue;
    // Raising one end by a full turn makes the blend run the way the mode asks. From hue 330 to
    // 30, Chromatic turns the end into 390 and climbs 60 degrees through red instead of falling
    // 300.
    if (mode == ColorGradient::Chromatic && from.hue > to.hue)
        to.hue += 360;
    // From hue 30 to 330, the start becomes 390 and the hue falls 60 degrees.
    if (mode == ColorGradient::InverseChromatic && to.hue > from.hue)
        from.hue += 360;
    // The end colours also pass through the hue conversion, so they follow the same modulo as the
    // colours between them.
    if (position <= a.position)
        return rgbaOf(from);
    if (position >= b.position)
        return rgbaOf(to);
    const float share = (position - a.position) / (b.position - a.position);
    return rgbaOf(Hsva{between(from.hue, to.hue, share), between(from.saturation, to.saturation, share),
                       between(from.value, to.value, share), between(from.alpha, to.alpha, share)});
}

// Gives texts such as "-[ColorGradient colorStopAtIndex:]: index (7) beyond bounds".
QString rangeError(const char* operation, const QString& detail) {
    return QString("-[%1 %2]: %3").arg(QLatin1String(className), QLatin1String(operation), detail);
}

ColorGradient twoGreys(double first, double second) {
    return ColorGradient::gradientWithBeginningColor(QColor::fromRgbF(first, first, first),
                                                     QColor::fromRgbF(second, second, second));
}

// The two stops at 0.5 make a hard edge in the middle: b ends the first half and c starts the
// second. They must be added in this order, since a later stop at the same position goes behind
// the earlier one.
ColorGradient fourStops(const QColor& a, const QColor& b, const QColor& c, const QColor& d) {
    return ColorGradient().addColorStop(a, 0).addColorStop(b, 0.5).addColorStop(c, 0.5).addColorStop(d, 1);
}

QColor greyOf(double white) {
    return QColor::fromRgbF(white, white, white);
}

// A whole number of the archive, none for anything else.
std::optional<qint64> archivedInteger(const QVariant& value) {
    // The stored type is tested before converting, because QVariant would also turn text or a
    // fraction into a whole number.
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return value.toLongLong();
    default:
        return std::nullopt;
    }
}

std::optional<float> archivedNumber(const QVariant& value) {
    // Whole numbers are accepted beside real ones, but text is not, even when it reads as a
    // number. A missing key arrives as an invalid QVariant and ends in the default case.
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        break;
    default:
        return std::nullopt;
    }
    const double number = value.toDouble();
    // A NaN position would compare false with every other and break the order withElement keeps.
    if (!std::isfinite(number))
        return std::nullopt;
    return float(number);
}

QString generatedKey(int index) {
    return QString("$%1").arg(index);
}

// True for "$" followed by an unsigned number, such as "$12". The count and mode keys have no "$",
// so they are not counted among the values.
bool isGeneratedKey(const QString& key) {
    bool number = false;
    key.mid(1).toUInt(&number);
    return key.startsWith('$') && number;
}

// Traces the reason and returns the empty result, so that each check in initWithCoder can leave in
// one statement.
std::optional<ColorGradient> damaged(const QString& why) {
    TraceSink::trace("Colour gradient archive damaged (" + why + "): read as missing");
    return std::nullopt;
}

} // namespace

// Takes the list as it is, without sorting, so callers must pass the stops in position order.
ColorGradient::ColorGradient(QList<ColorGradientElement> elements, BlendingMode mode)
    : mElements(std::move(elements)), mBlendingMode(mode) {}

ColorGradient ColorGradient::gradientWithBeginningColor(const QColor& begin, const QColor& end) {
    return ColorGradient({elementOf(begin, 0), elementOf(end, 1)}, Linear);
}

// The first grey is at position 0, so a fill at 90 degrees has 0.75 at the bottom edge and 0.9 at
// the top.
ColorGradient ColorGradient::unifiedNormalGradient() {
    return twoGreys(0.75, 0.9);
}

ColorGradient ColorGradient::unifiedSelectedGradient() {
    return twoGreys(0.85, 0.95);
}

ColorGradient ColorGradient::unifiedPressedGradient() {
    return twoGreys(0.6, 0.75);
}

ColorGradient ColorGradient::unifiedDarkGradient() {
    return twoGreys(0.68, 0.83);
}

ColorGradient ColorGradient::sourceListSelectedGradient() {
    return gradientWithBeginningColor(QColor::fromRgbF(0.06f, 0.37f, 0.85f),
                                      QColor::fromRgbF(0.30f, 0.60f, 0.92f));
}

ColorGradient ColorGradient::sourceListUnselectedGradient() {
    return twoGreys(0.43, 0.6);
}

ColorGradient ColorGradient::aquaNormalGradient() {
    return fourStops(greyOf(0.95), greyOf(0.83), greyOf(0.95), greyOf(0.92));
}

ColorGradient ColorGradient::aquaSelectedGradient() {
    return fourStops(QColor::fromRgbF(0.58f, 0.86f, 0.98f), QColor::fromRgbF(0.42f, 0.68f, 0.90f),
                     QColor::fromRgbF(0.64f, 0.80f, 0.94f), QColor::fromRgbF(0.56f, 0.70f, 0.90f));
}

ColorGradient ColorGradient::aquaPressedGradient() {
    return fourStops(greyOf(0.8), greyOf(0.64), greyOf(0.8), greyOf(0.77));
}

// The hue climbs from 0 to about 272 (60 * 0.54 + 240), passing through yellow, green and blue. A
// linear blend of the same two stops would show none of these.
ColorGradient ColorGradient::rainbowGradient() {
    return gradientWithBeginningColor(QColor::fromRgbF(1, 0, 0), QColor::fromRgbF(0.54f, 0, 1))
        .gradientWithBlendingMode(Chromatic);
}

ColorGradient ColorGradient::hydrogenSpectrumGradient() {
    struct Line {
        float hue, position, width;
    };
    const Line lines[] = {
        {22, 0.145f, 0.01f}, {200, 0.71f, 0.008f}, {253, 0.885f, 0.005f}, {275, 0.965f, 0.003f}};
    const auto hsv = [](float hue, float value) { return QColor::fromHsvF(hue / 360, 1, value); };
    ColorGradient gradient = ColorGradient().gradientWithBlendingMode(Chromatic);
    // Each line is a bright stop between two almost black ones. The first has its peak at 0.145,
    // with dark stops at 0.135 and 0.155 whose hues are 1.8 degrees lower and higher. Their value
    // is 0.001 and not 0 because pure black has no hue for hsvOf to read back.
    for (const Line& line : lines) {
        gradient = gradient.addColorStop(hsv(line.hue - 180 * line.width, 0.001f), line.position - line.width)
                       .addColorStop(hsv(line.hue, 1), line.position)
                       .addColorStop(hsv(line.hue + 180 * line.width, 0.001f), line.position + line.width);
    }
    return gradient;
}

ColorGradient ColorGradient::withElement(const ColorGradientElement& element) const {
    QList<ColorGradientElement> elements = mElements;
    // Finds the first stop with a greater position, so a new stop at 0.5 in a list of 0, 0.5 and 1
    // goes in at index 2, after its equal. The search needs the list already in order.
    const auto after = std::upper_bound(
        elements.begin(), elements.end(), element.position,
        [](float position, const ColorGradientElement& existing) { return position < existing.position; });
    elements.insert(after, element);
    return ColorGradient(std::move(elements), mBlendingMode);
}

ColorGradient ColorGradient::addColorStop(const QColor& color, float position) const {
    return withElement(elementOf(color, position));
}

std::optional<ColorGradient> ColorGradient::removeColorStopAtIndex(int index, QString* error) const {
    if (index < 0 || index >= mElements.size()) {
        if (error)
            *error = rangeError("removeColorStopAtIndex:", QString("index (%1) beyond bounds").arg(index));
        return std::nullopt;
    }
    QList<ColorGradientElement> elements = mElements;
    elements.removeAt(index);
    return ColorGradient(std::move(elements), mBlendingMode);
}

// The floats are compared exactly, so a position that was calculated anew and differs in its last
// bit finds nothing. Passing a position taken from elements() avoids this.
std::optional<ColorGradient> ColorGradient::removeColorStopAtPosition(float position, QString* error) const {
    const auto found =
        std::find_if(mElements.begin(), mElements.end(),
                     [position](const ColorGradientElement& e) { return e.position == position; });
    if (found == mElements.end()) {
        if (error)
            *error = rangeError("removeColorStopAtPosition:",
                                QString::asprintf("no such colorStop at position (%f)", double(position)));
        return std::nullopt;
    }
    QList<ColorGradientElement> elements = mElements;
    elements.removeAt(found - mElements.begin());
    return ColorGradient(std::move(elements), mBlendingMode);
}

// Sets the same alpha on each stop in place of its own; the old alphas are not multiplied in.
ColorGradient ColorGradient::gradientWithAlphaComponent(float alpha) const {
    QList<ColorGradientElement> elements = mElements;
    for (ColorGradientElement& element : elements)
        element.alpha = alpha;
    return ColorGradient(std::move(elements), mBlendingMode);
}

ColorGradient ColorGradient::gradientWithBlendingMode(BlendingMode mode) const {
    return ColorGradient(mElements, mode);
}

std::optional<QColor> ColorGradient::colorStopAtIndex(int index, QString* error) const {
    if (index < 0 || index >= mElements.size()) {
        if (error)
            *error = rangeError("colorStopAtIndex:", QString("index (%1) beyond bounds").arg(index));
        return std::nullopt;
    }
    return colorOf(rgbaOf(mElements.at(index)));
}

// Ignores the shading function, so with one set this answer can differ from what a fill paints.
// The empty case must return early, because stopsAround needs at least one stop.
QColor ColorGradient::colorAtPosition(float position) const {
    if (mElements.isEmpty())
        return QColor::fromRgbF(1, 1, 1, 1);
    const auto [below, above] = stopsAround(mElements, position);
    const ColorGradientElement& a = mElements.at(below);
    const ColorGradientElement& b = mElements.at(above);
    if (mBlendingMode == Linear)
        return colorOf(linearAt(a, b, position));
    return colorOf(chromaticAt(a, b, position, mBlendingMode));
}

namespace {

// Read anew by each call of shadingStops, so a change shows from the next fill on.
ColorGradient::ShadingFunction sShadingFunction = nullptr;

} // namespace

void ColorGradient::setShadingFunction(ShadingFunction shading) {
    sShadingFunction = shading;
}

QGradientStops ColorGradient::shadingStops() const {
    QGradientStops stops;
    if (sShadingFunction) {
        // Dividing by the number of samples less one puts the first sample at exactly 0 and the
        // last at exactly 1.
        for (int i = 0; i < chromaticSamples; ++i) {
            const double position = double(i) / (chromaticSamples - 1);
            stops.append({position, sShadingFunction(position)});
        }
        return stops;
    }
    if (mElements.isEmpty())
        return {{0.0, Qt::white}, {1.0, Qt::white}};
    // QGradient can only blend colour components between its stops, so a path through hue is given
    // to it as 64 close samples, about 0.016 apart.
    if (mBlendingMode != Linear) {
        for (int i = 0; i < chromaticSamples; ++i) {
            const float position = float(i) / (chromaticSamples - 1);
            stops.append({position, colorAtPosition(position)});
        }
        return stops;
    }
    for (const ColorGradientElement& element : mElements) {
        // A stop outside the range is moved to the nearer end with its colour unchanged: one at
        // -0.2 is drawn at 0.
        double position = std::clamp(double(element.position), 0.0, 1.0);
        // QGradient keeps one colour per position; a second stop at a position makes a hard
        // edge, so it goes just after the first. A later stop that cannot follow is never seen.
        if (!stops.isEmpty() && position <= stops.last().first)
            position = std::nextafter(stops.last().first, 2.0);
        // Reached by a second stop at 1, whose position was pushed just past the end.
        if (position > 1.0)
            continue;
        stops.append({position, colorOf(rgbaOf(element))});
    }
    return stops;
}

QLineF ColorGradient::axialEndPoints(const QRectF& rect, float angle) {
    const double x = rect.x(), y = rect.y(), w = rect.width(), h = rect.height();
    // The colours do not change across the axis, so a line along the bottom edge serves the whole
    // rectangle, as the left edge does for 90 degrees.
    if (angle == 0)
        return QLineF(x, y + h, x + w, y + h);
    if (angle == 90)
        return QLineF(x, y + h, x, y);
    const double radians = double(angle) * std::numbers::pi / 180;
    double halfX, halfY;
    // The length is that of the rectangle's shadow on the axis, so the end colours fall exactly on
    // opposite corners. For 100 by 50 at 45 degrees it is 141.4 - 35.4 = 106.1, and both halves
    // are 37.5. With the centre at (50, 25) the axis runs from (12.5, 62.5) to (87.5, -12.5).
    if (std::abs(std::tan(radians)) <= 1) {
        const double length = w / std::abs(std::cos(radians)) +
                              (h - std::abs(std::tan(radians)) * w) * std::abs(std::sin(radians));
        halfX = std::cos(radians) * length / 2;
        halfY = std::sin(radians) * length / 2;
    } else {
        // Steep axes are measured from the vertical instead, which keeps the tangent at or below 1
        // and the cosine well away from 0. At 270 degrees and a height of 50, halfY is -25, so the
        // axis starts at the top edge.
        const double turned = radians - std::numbers::pi / 2;
        const double length = h / std::abs(std::cos(turned)) +
                              (w - std::abs(std::tan(turned)) * h) * std::abs(std::sin(turned));
        halfX = -std::sin(turned) * length / 2;
        halfY = std::cos(turned) * length / 2;
    }
    // The angle turns counter-clockwise on the screen, so up is a smaller y.
    const QPointF centre = rect.center();
    return QLineF(centre.x() - halfX, centre.y() + halfY, centre.x() + halfX, centre.y() - halfY);
}

void ColorGradient::fillRect(QPainter& painter, const QRectF& rect, float angle) const {
    const QLineF axis = axialEndPoints(rect, angle);
    QLinearGradient shading(axis.p1(), axis.p2());
    paintShading(painter, rect, shading);
}

void ColorGradient::radialFillRect(QPainter& painter, const QRectF& rect) const {
    const QPointF centre = rect.center();
    // Position 0 lies on the inner circle of radius 1 and position 1 on the outer one. A 100 by 50
    // rectangle has an outer radius of 25, so its left and right ends are filled with the last
    // colour.
    QRadialGradient shading(centre, std::min(rect.width(), rect.height()) / 2, centre, 1);
    paintShading(painter, rect, shading);
}

// Both shapes blend component by component, as the stops were computed, and never paint
// outside the rectangle whatever clip the caller set.
void ColorGradient::paintShading(QPainter& painter, const QRectF& rect, QGradient& shading) const {
    shading.setStops(shadingStops());
    // Matches linearAt, which blends alpha apart from the colours; Qt's default mode blends
    // colours already multiplied by their alpha.
    shading.setInterpolationMode(QGradient::ComponentInterpolation);
    painter.save();
    painter.setClipRect(rect, Qt::IntersectClip);
    painter.fillRect(rect, shading);
    painter.restore();
}

// The first colour starts at the bottom-left corner and the last ends at the top-right one.
void ColorGradient::drawSwatchInRect(QPainter& painter, const QRectF& rect) const {
    fillRect(painter, rect, 45);
}

ArchivedObject ColorGradient::encodeWithCoder() const {
    ArchivedObject archived{{className, "NSObject"}, {}};
    // The number runs on across the stops: the second stop's red is "$5" and its position "$9".
    // initWithCoder finds the values by the same count, so their order must stay the same in both.
    int key = 0;
    for (const ColorGradientElement& e : mElements) {
        for (float value : {e.red, e.green, e.blue, e.alpha, e.position})
            archived.fields.insert(generatedKey(key++), value);
    }
    archived.fields.insert(countKey, int(mElements.size()));
    archived.fields.insert(modeKey, int(mBlendingMode));
    return archived;
}

// The checks go from the outside in: object type and class, count, mode, number of values, then
// each value. The first that fails ends the reading, so the caller gets a whole gradient or none.
std::optional<ColorGradient> ColorGradient::initWithCoder(const QVariant& archived) {
    if (archived.userType() != qMetaTypeId<ArchivedObject>() ||
        archived.value<ArchivedObject>().className() != QLatin1String(className))
        return damaged("no gradient object");
    const QVariantMap fields = archived.value<ArchivedObject>().fields;
    const std::optional<qint64> count = archivedInteger(fields.value(countKey));
    const std::optional<qint64> mode = archivedInteger(fields.value(modeKey));
    if (!count || *count < 0)
        return damaged("no stop count");
    // The range is tested on the plain number, before it is cast to the enum.
    if (!mode || *mode < Linear || *mode > InverseChromatic)
        return damaged("no blending mode");
    // Two stops need exactly ten generated keys. Values left over are refused just as missing ones
    // are.
    const qint64 values = std::count_if(fields.keyBegin(), fields.keyEnd(), isGeneratedKey);
    if (values != *count * valuesPerStop)
        return damaged(QString("%1 values for %2 stops").arg(values).arg(*count));
    ColorGradient gradient = ColorGradient().gradientWithBlendingMode(BlendingMode(*mode));
    for (int stop = 0; stop < *count; ++stop) {
        float numbers[valuesPerStop];
        for (int i = 0; i < valuesPerStop; ++i) {
            // The total alone does not prove that the keys run without a gap. With "$10" in place
            // of "$9" there are still ten, and the lookup of value 4 of stop 1 fails here.
            const std::optional<float> number =
                archivedNumber(fields.value(generatedKey(stop * valuesPerStop + i)));
            if (!number)
                return damaged(QString("value %1 of stop %2 missing or no number").arg(i).arg(stop));
            numbers[i] = *number;
        }
        // Stops archived out of order are sorted again, and those at one position keep their
        // archived order, so hard edges survive.
        gradient = gradient.withElement({numbers[0], numbers[1], numbers[2], numbers[3], numbers[4]});
    }
    return gradient;
}
