/*
 * Checks gradients as values, as archives and as paint. The tests read back the colour at a
 * position, the stops handed to Qt, the gradient after a trip through the keyed archive, or the
 * pixels of a filled rectangle. Tables of cases drive the blending, damage and angle tests. The
 * shading function is shared by all gradients, so the test that sets it clears it again.
 */
#include "ColorGradient.h"
#include "FixedShading.h"

#include "KeyedArchive.h"
#include "QtPrinters.h"
#include "Shots.h"
#include "TraceCapture.h"
#include "WidgetTestApp.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <functional>

namespace {

const QColor red = QColor::fromRgbF(1, 0, 0);
const QColor blue = QColor::fromRgbF(0, 0, 1);

// The gradient is held as a function, so it is built inside the running test and not while the
// table of cases is put together.
struct PositionCase {
    const char* what;
    std::function<ColorGradient()> gradient;
    float position;
    QColor expected;
};

void PrintTo(const PositionCase& c, std::ostream* out) {
    *out << c.what << " at " << c.position;
}

class ColorGradientPositionTest : public ::testing::TestWithParam<PositionCase> {};

TEST_P(ColorGradientPositionTest, GivesTheBlendedColour) {
    const PositionCase& c = GetParam();
    EXPECT_TRUE(Shots::near(c.gradient().colorAtPosition(c.position), c.expected, 1));
}

ColorGradient blackToWhite() {
    return ColorGradient::gradientWithBeginningColor(Qt::black, Qt::white);
}

ColorGradient redToBlue(ColorGradient::BlendingMode mode) {
    return ColorGradient::gradientWithBeginningColor(red, blue).gradientWithBlendingMode(mode);
}

// In the plain blend the channels move straight between the stops, so a quarter of the way from
// black to white is 0.25. Positions outside the stops take the nearer end's colour. Up the hues
// red is 0 and blue 240, so the middle is 120, green; down the hues red counts as 360, so the
// middle is 300, magenta. At a hard edge the exact position still belongs to the colour before it:
// 0.5 gives 0.83, and 0.5001 gives 0.95.
INSTANTIATE_TEST_SUITE_P(
    Blending, ColorGradientPositionTest,
    ::testing::Values(
        PositionCase{"black to white", blackToWhite, 0.25f, QColor::fromRgbF(0.25, 0.25, 0.25, 1)},
        PositionCase{"black to white before its start", blackToWhite, -0.5f, Qt::black},
        PositionCase{"black to white after its end", blackToWhite, 1.5f, Qt::white},
        PositionCase{"no stops", [] { return ColorGradient(); }, 0.3f, Qt::white},
        PositionCase{"red to blue up the hues", [] { return redToBlue(ColorGradient::Chromatic); }, 0.5f,
                     QColor::fromRgbF(0, 1, 0)},
        PositionCase{"red to blue down the hues", [] { return redToBlue(ColorGradient::InverseChromatic); },
                     0.5f, QColor::fromRgbF(1, 0, 1)},
        // Red's hue, raised to 360 to go down the wheel, is taken modulo 359: one degree.
        PositionCase{"red to blue down the hues at red",
                     [] { return redToBlue(ColorGradient::InverseChromatic); }, 0.0f,
                     QColor::fromRgbF(1, 1.0f / 60, 0)},
        PositionCase{"grey to red takes red's hue",
                     [] {
                         // Black has no hue, so red's is used throughout. Halfway, saturation and
                         // value are both 0.5, which gives 0.5 for red and 0.5 x (1 - 0.5) = 0.25
                         // for green and blue.
                         return ColorGradient::gradientWithBeginningColor(Qt::black, red)
                             .gradientWithBlendingMode(ColorGradient::Chromatic);
                     },
                     0.5f, QColor::fromRgbF(0.5, 0.25, 0.25)},
        PositionCase{"aqua at its edge", ColorGradient::aquaNormalGradient, 0.5f, Shots::grey(0.83)},
        PositionCase{"aqua past its edge", ColorGradient::aquaNormalGradient, 0.5001f, Shots::grey(0.95)},
        PositionCase{"half transparent", [] { return blackToWhite().gradientWithAlphaComponent(0.5f); }, 1.0f,
                     QColor::fromRgbF(1, 1, 1, 0.5)}));

TEST(ColorGradientTest, AStopAtAnOccupiedPositionGoesAfterTheOldOne) {
    const ColorGradient base = ColorGradient().addColorStop(red, 0.5f);
    // Adding returns a new gradient and leaves the old one alone, which is why base still has one
    // stop below.
    const ColorGradient both = base.addColorStop(blue, 0.5f);
    EXPECT_EQ(base.elements().size(), 1);
    ASSERT_EQ(both.elements().size(), 2);
    EXPECT_EQ(both.colorStopAtIndex(0), red);
    EXPECT_EQ(both.colorStopAtIndex(1), blue);

    // Removal by position takes only the first stop found there, so of red and blue at 0.5 it is
    // red that goes.
    const std::optional<ColorGradient> removed = both.removeColorStopAtPosition(0.5f);
    ASSERT_TRUE(removed);
    ASSERT_EQ(removed->elements().size(), 1);
    EXPECT_EQ(removed->colorStopAtIndex(0), blue);
}

TEST(ColorGradientTest, StopsThatDoNotExistGiveTheMessageText) {
    const ColorGradient gradient = blackToWhite();
    QString error;
    // The two stops have the indexes 0 and 1, so 5 and 2 are both out of range. Each failing call
    // replaces the text in error.
    EXPECT_FALSE(gradient.removeColorStopAtIndex(5, &error));
    EXPECT_EQ(error, "-[ColorGradient removeColorStopAtIndex:]: index (5) beyond bounds");
    EXPECT_FALSE(gradient.removeColorStopAtPosition(0.3f, &error));
    EXPECT_EQ(error, "-[ColorGradient removeColorStopAtPosition:]: no such colorStop at position (0.300000)");
    EXPECT_FALSE(gradient.colorStopAtIndex(2, &error));
    EXPECT_EQ(error, "-[ColorGradient colorStopAtIndex:]: index (2) beyond bounds");
    EXPECT_EQ(gradient, blackToWhite());
}

TEST(ColorGradientTest, HandsLinearStopsToQtAndSamplesTheHues) {
    const QGradientStops aqua = ColorGradient::aquaNormalGradient().shadingStops();
    ASSERT_EQ(aqua.size(), 4);
    // QGradient keeps one colour per position: the hard edge needs two positions.
    EXPECT_LT(aqua.at(1).first, aqua.at(2).first);
    // The colour after the edge sits at 0.5 itself, so it is the stop before the edge that lies
    // slightly lower.
    EXPECT_NEAR(aqua.at(2).first, 0.5, 1e-9);
    EXPECT_TRUE(Shots::near(aqua.at(2).second, Shots::grey(0.95)));

    // Qt blends between stops in RGB and cannot follow the hue wheel, so a gradient through the
    // hues is handed over as 64 sampled stops.
    const QGradientStops rainbow = ColorGradient::rainbowGradient().shadingStops();
    EXPECT_EQ(rainbow.size(), 64);
    EXPECT_TRUE(Shots::near(rainbow.at(0).second, red));
}

TEST(ColorGradientTest, TheBuiltInSpectrumHasThreeStopsPerLine) {
    const ColorGradient hydrogen = ColorGradient::hydrogenSpectrumGradient();
    EXPECT_EQ(hydrogen.blendingMode(), ColorGradient::Chromatic);
    // Twelve stops at three for each line make four lines; index 1 is the middle stop of the
    // first.
    ASSERT_EQ(hydrogen.elements().size(), 12);
    EXPECT_FLOAT_EQ(hydrogen.elements().at(0).position, 0.135f);
    EXPECT_FLOAT_EQ(hydrogen.elements().at(1).position, 0.145f);
    EXPECT_TRUE(Shots::near(*hydrogen.colorStopAtIndex(1), QColor::fromHsvF(22.0f / 360, 1, 1)));
}

// The monitor's shading, from its light blue-grey to its slate blue, straight between the two.
TEST(FixedShadingTest, RunsFromTheLightToTheDarkColour) {
    // The middle is the mean of the ends, for red (0.75 + 0.34) / 2 = 0.545. Values of t below 0
    // or above 1 are held at the nearer end.
    const struct {
        double t;
        QColor expected;
    } cases[] = {{0.0, QColor::fromRgbF(0.75f, 0.80f, 0.85f)},
                 {0.5, QColor::fromRgbF(0.545f, 0.605f, 0.68f)},
                 {1.0, QColor::fromRgbF(0.34f, 0.41f, 0.51f)},
                 {-1.0, QColor::fromRgbF(0.75f, 0.80f, 0.85f)},
                 {2.0, QColor::fromRgbF(0.34f, 0.41f, 0.51f)}};
    for (const auto& c : cases) {
        const QColor colour = myCalculateShadingValues(c.t);
        EXPECT_NEAR(colour.redF(), c.expected.redF(), 1e-3) << c.t;
        EXPECT_NEAR(colour.greenF(), c.expected.greenF(), 1e-3) << c.t;
        EXPECT_NEAR(colour.blueF(), c.expected.blueF(), 1e-3) << c.t;
        EXPECT_EQ(colour.alpha(), 255) << c.t;
    }
}

// With the monitor's shading given, every gradient fills with it whatever its own colours: a red to
// blue gradient drawn down a band is the light colour at its start and the dark one at its end.
TEST(FixedShadingTest, EveryGradientFillsWithTheShadingOnceItIsGiven) {
    widgetTestApp();
    const ColorGradient redToBlue = ColorGradient::gradientWithBeginningColor(red, blue);
    const auto fill = [&] {
        QImage band(100, 10, QImage::Format_ARGB32);
        band.fill(Qt::transparent);
        QPainter painter(&band);
        redToBlue.fillRect(painter, QRectF(band.rect()), 0);
        return band;
    };
    // This is static state shared by all gradients. It must be cleared before the second fill, and
    // for the tests that run later in the same process.
    ColorGradient::setShadingFunction(&myCalculateShadingValues);
    const QImage shaded = fill();
    ColorGradient::setShadingFunction(nullptr);
    const QImage own = fill();
    // Pixel 0 has its centre at 0.5 of 100, which is 0.005 into the gradient and not quite its
    // start; hence the tolerance.
    EXPECT_TRUE(Shots::near(shaded.pixelColor(0, 5), myCalculateShadingValues(0.0), 4));
    EXPECT_TRUE(Shots::near(shaded.pixelColor(99, 5), myCalculateShadingValues(1.0), 4));
    EXPECT_TRUE(Shots::near(own.pixelColor(0, 5), red, 4)) << "the gradients' own colours come back";
}

// Encodes the value and decodes it under the same key, so the reader under test gets what an
// archive yields and not the object built in memory.
QVariant throughArchive(const QVariant& value) {
    bool ok = false;
    const QVariant decoded = KeyedArchive::decode(KeyedArchive::encode("root", value), "root", &ok);
    EXPECT_TRUE(ok);
    return decoded;
}

TEST(ColorGradientArchiveTest, ReadsBackWhatItWrote) {
    // The empty gradient is among the cases because it must read back as a gradient without stops,
    // not as missing.
    for (const ColorGradient& gradient : {ColorGradient::hydrogenSpectrumGradient(),
                                          ColorGradient::aquaSelectedGradient(), ColorGradient()}) {
        const std::optional<ColorGradient> read =
            ColorGradient::initWithCoder(throughArchive(QVariant::fromValue(gradient.encodeWithCoder())));
        ASSERT_TRUE(read);
        EXPECT_EQ(*read, gradient);
    }
}

struct DamageCase {
    const char* what;
    std::function<void(QVariantMap&)> damage;
};

void PrintTo(const DamageCase& c, std::ostream* out) {
    *out << c.what;
}

class ColorGradientDamagedArchiveTest : public ::testing::TestWithParam<DamageCase> {};

TEST_P(ColorGradientDamagedArchiveTest, ReadsAsMissingWithATraceLine) {
    // Starts from an intact archive, so that the single edit is the only reason for the refusal.
    ArchivedObject archived = ColorGradient::aquaNormalGradient().encodeWithCoder();
    GetParam().damage(archived.fields);
    TraceCapture trace;
    EXPECT_FALSE(ColorGradient::initWithCoder(throughArchive(QVariant::fromValue(archived))));
    EXPECT_TRUE(trace.contains("Colour gradient archive damaged"));
}

// The intact archive has a count of 4, so 5 claims a stop too many and 3 one too few. The text "4"
// is refused although it reads as the right number, because a field's type counts as well as its
// value. One stop value that is absent or of the wrong type spoils the whole gradient.
INSTANTIATE_TEST_SUITE_P(
    Damage, ColorGradientDamagedArchiveTest,
    ::testing::Values(
        DamageCase{"a count too high", [](QVariantMap& f) { f["ColorGradientElementCount"] = 5; }},
        DamageCase{"a count too low", [](QVariantMap& f) { f["ColorGradientElementCount"] = 3; }},
        DamageCase{"a negative count", [](QVariantMap& f) { f["ColorGradientElementCount"] = -1; }},
        DamageCase{"a count that is text",
                   [](QVariantMap& f) { f["ColorGradientElementCount"] = QString("4"); }},
        DamageCase{"no count", [](QVariantMap& f) { f.remove("ColorGradientElementCount"); }},
        DamageCase{"no blending mode", [](QVariantMap& f) { f.remove("ColorGradientBlendingMode"); }},
        DamageCase{"an unknown blending mode", [](QVariantMap& f) { f["ColorGradientBlendingMode"] = 7; }},
        DamageCase{"a stop value missing", [](QVariantMap& f) { f.remove("$7"); }},
        DamageCase{"a stop value that is text", [](QVariantMap& f) { f["$3"] = QString("0.5"); }},
        DamageCase{"a stop value that is a list", [](QVariantMap& f) { f["$4"] = QVariantList{1}; }}));

TEST(ColorGradientArchiveTest, AnythingButAGradientObjectReadsAsMissing) {
    TraceCapture trace;
    EXPECT_FALSE(ColorGradient::initWithCoder(QVariant(QString("ColorGradient"))));
    ArchivedObject other = ColorGradient().encodeWithCoder();
    // Keeps the fields of a real gradient, so the refusal can come only from the class list.
    other.classes = QStringList{"RoundedBox", "NSObject"};
    EXPECT_FALSE(ColorGradient::initWithCoder(throughArchive(QVariant::fromValue(other))));
    EXPECT_EQ(trace.lines().size(), 2);
}

struct AxisCase {
    float angle;
    QLineF expected;
};

void PrintTo(const AxisCase& c, std::ostream* out) {
    *out << c.angle << " degrees";
}

class ColorGradientAxisTest : public ::testing::TestWithParam<AxisCase> {};

// The rectangle (10, 20, 100, 50): the design's end points with y counted down from the top.
TEST_P(ColorGradientAxisTest, SpansTheRectangleAlongTheAngle) {
    const QLineF axis = ColorGradient::axialEndPoints(QRectF(10, 20, 100, 50), GetParam().angle);
    const QLineF expected = GetParam().expected;
    // The ends are compared in order, so an axis that runs the wrong way fails too.
    EXPECT_NEAR(axis.x1(), expected.x1(), 1e-4);
    EXPECT_NEAR(axis.y1(), expected.y1(), 1e-4);
    EXPECT_NEAR(axis.x2(), expected.x2(), 1e-4);
    EXPECT_NEAR(axis.y2(), expected.y2(), 1e-4);
}

// The rectangle's centre is (60, 45). At 0 and 90 degrees the axis runs along an edge from the
// bottom left corner; at 180 and 270 it passes through the centre. At 45 it reaches 37.5 to either
// side of the centre in x and y, so x runs from 22.5 to 97.5. A negative angle is allowed: -90
// gives the same line as 270.
INSTANTIATE_TEST_SUITE_P(
    Angles, ColorGradientAxisTest,
    ::testing::Values(AxisCase{0, QLineF(10, 70, 110, 70)}, AxisCase{90, QLineF(10, 70, 10, 20)},
                      // Length 100 / cos 45 + (50 - 100) sin 45 = 75 sqrt 2.
                      AxisCase{45, QLineF(22.5, 82.5, 97.5, 7.5)}, AxisCase{180, QLineF(110, 45, 10, 45)},
                      AxisCase{270, QLineF(60, 20, 60, 70)}, AxisCase{-90, QLineF(60, 20, 60, 70)}));

TEST(ColorGradientFillTest, AFortyFiveDegreeSwatchRunsFromTheBottomLeftToTheTopRight) {
    widgetTestApp();
    QImage image(100, 100, QImage::Format_ARGB32);
    // Red is in no part of a black to white gradient, so a pixel left unpainted would fail the
    // checks.
    image.fill(Qt::red);
    QPainter painter(&image);
    blackToWhite().drawSwatchInRect(painter, QRectF(0, 0, 100, 100));
    painter.end();
    Shots::save(image, "gradient-swatch-45");

    EXPECT_TRUE(Shots::near(image.pixelColor(0, 99), Qt::black, 4));
    EXPECT_TRUE(Shots::near(image.pixelColor(99, 0), Qt::white, 4));
    // These two corners lie level with the centre across the axis, so both are halfway along it,
    // at 0.5.
    EXPECT_TRUE(Shots::near(image.pixelColor(0, 0), Shots::grey(0.5), 4));
    EXPECT_TRUE(Shots::near(image.pixelColor(99, 99), Shots::grey(0.5), 4));
}

TEST(ColorGradientFillTest, ARadialFillGoesOnBeyondItsCircles) {
    widgetTestApp();
    QImage image(120, 80, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QPainter painter(&image);
    blackToWhite().radialFillRect(painter, QRectF(0, 0, 120, 80));
    painter.end();
    Shots::save(image, "gradient-radial");

    EXPECT_TRUE(Shots::near(image.pixelColor(60, 40), Qt::black, 8));
    // The outer radius is half the height, 40, so 20 pixels above the centre is halfway. The point
    // (2, 2) is about 69 pixels out, beyond the outer circle, and keeps the end colour.
    EXPECT_TRUE(Shots::near(image.pixelColor(60, 20), Shots::grey(0.5), 8));
    EXPECT_TRUE(Shots::near(image.pixelColor(2, 2), Qt::white));
}

TEST(ColorGradientFillTest, DrawsNothingOutsideItsRectangle) {
    widgetTestApp();
    QImage image(60, 60, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QPainter painter(&image);
    // The axis is slanted, but the fill must still keep to the upright rectangle, from 10 to 50 in
    // x and y.
    ColorGradient::rainbowGradient().fillRect(painter, QRectF(10, 10, 40, 40), 30);
    painter.end();
    EXPECT_EQ(image.pixelColor(5, 30), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(55, 30), QColor(Qt::red));
    EXPECT_NE(image.pixelColor(30, 30), QColor(Qt::red));
}

} // namespace
