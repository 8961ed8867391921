/*
 * Draws rounded boxes and a two-colour fill into images and checks chosen pixels against expected
 * colours. The title shown belongs to the class, not to one box: building a box clears it, so a
 * test must build its boxes first and set the title afterwards. Each box takes up the current
 * title when it is drawn. Box widths come from the measured title, so full bar or tab doesn't
 * depend on the font in use.
 */
#include "RoundedBox.h"

#include "GradientFill.h"
#include "QtPrinters.h"
#include "Shots.h"
#include "WidgetTestApp.h"

#include <QFontMetricsF>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Pixels of the title's white text inside the title area.
int whitePixels(const QImage& image, const QRect& area) {
    // QRect's bottom() and right() are the last row and column inside it, hence <=. QRect(4, 3,
    // 190, 16) covers rows 3 to 18.
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (Shots::near(image.pixelColor(x, y), Qt::white, 12))
                ++count;
    return count;
}

class RoundedBoxTest : public ::testing::Test {
protected:
    void SetUp() override { widgetTestApp(); }

    // A box as wide as the title plus the given room, showing the title.
    std::unique_ptr<RoundedBox> boxFor(const QString& title, int room) {
        auto box = std::make_unique<RoundedBox>();
        // Rounded up so that a fractional text width never eats into the room asked for.
        const int width = int(std::ceil(QFontMetricsF(box->titleFont()).horizontalAdvance(title))) + room;
        box->resize(width, 60);
        // Must follow the construction above, which resets the shared title to empty.
        RoundedBox::setGlobalTitle(title);
        return box;
    }
};

TEST_F(RoundedBoxTest, ATitleNearlyAsWideAsTheBoxGetsAFullBarAShortOneATab) {
    const QString title = "Scheduled Backup";
    // Like a 90-point title in a 100-point box, and a 40-point title in one.
    auto full = boxFor(title, 10);
    const QImage fullShot = Shots::grab(*full, "rounded-box-full-bar");
    // The full bar is already captured, so the title reset caused by building this second box
    // can't affect it.
    auto tab = boxFor(title, 60);
    const QImage tabShot = Shots::grab(*tab, "rounded-box-tab");

    const QColor highlight = full->palette().color(QPalette::Highlight);
    // Six points from the right edge lies inside a full bar but past the end of a tab, where the
    // light body shows instead.
    EXPECT_TRUE(Shots::near(fullShot.pixelColor(full->width() - 6, 8), highlight));
    EXPECT_TRUE(Shots::near(tabShot.pixelColor(tab->width() - 6, 8), Shots::grey(0.92), 6));
    EXPECT_TRUE(Shots::near(tabShot.pixelColor(3, 8), highlight));
    // The border, in the selection colour, and the body lighter at its top than at its bottom.
    EXPECT_TRUE(Shots::near(tabShot.pixelColor(tab->width() / 2, 58), highlight));
    EXPECT_GT(tabShot.pixelColor(tab->width() / 2, 28).lightness(),
              tabShot.pixelColor(tab->width() / 2, 54).lightness());
    // A low floor, not an exact count, because glyph shapes and smoothing vary with the font.
    EXPECT_GT(whitePixels(fullShot, QRect(4, 3, full->width() - 8, 16)), 20);
    EXPECT_GT(whitePixels(tabShot, QRect(4, 3, tab->width() - 8, 16)), 20);
}

TEST_F(RoundedBoxTest, EveryBoxDrawsTheGlobalTitleUntilANewBoxResetsIt) {
    RoundedBox first;
    RoundedBox second;
    first.resize(200, 60);
    second.resize(200, 60);
    first.setTitle("Its own title");
    // Replaces the box's own title too: after drawing, title() returns this text for both boxes.
    RoundedBox::setGlobalTitle("Backup - anna");

    const QImage firstShot = Shots::grab(first, "rounded-box-global-title-1");
    const QImage secondShot = Shots::grab(second, "rounded-box-global-title-2");
    EXPECT_EQ(first.title(), "Backup - anna");
    EXPECT_EQ(second.title(), "Backup - anna");
    const QRect titleArea(4, 3, 190, 16);
    EXPECT_GT(whitePixels(firstShot, titleArea), 20);
    EXPECT_GT(whitePixels(secondShot, titleArea), 20);

    // Building the box is enough to clear the title; it is never shown. The older boxes follow at
    // their next drawing.
    RoundedBox third;
    EXPECT_EQ(RoundedBox::globalTitle(), QString(""));
    const QImage reset = Shots::grab(first, "rounded-box-global-title-reset");
    EXPECT_EQ(first.title(), "");
    EXPECT_EQ(whitePixels(reset, titleArea), 0);
    Shots::grab(second, "rounded-box-global-title-reset-2");
    EXPECT_EQ(second.title(), "");
}

TEST_F(RoundedBoxTest, TheTwoColourFillGoesFromTheEndColourAtTheBottomToTheStartAtTheTop) {
    QImage image(40, 40, QImage::Format_ARGB32);
    // Red is neither end colour, so a pixel the fill missed fails the checks.
    image.fill(Qt::red);
    QPainter painter(&image);
    GradientFill::linearGradientFill(painter, QRectF(0, 0, 40, 20), Qt::white, Qt::black, true);
    // With false the ramp runs sideways, the end colour at the left and the start colour at the
    // right.
    GradientFill::linearGradientFill(painter, QRectF(0, 20, 40, 20), Qt::white, Qt::black, false);
    painter.end();
    Shots::save(image, "two-colour-fill");

    // Over 20 rows an even ramp changes by about 13 of 255 per row, over 40 columns by about 6, so
    // the outermost pixels are a little off the pure colour and the shorter ramp needs the wider
    // tolerance.
    EXPECT_TRUE(Shots::near(image.pixelColor(20, 0), Qt::white, 16));
    EXPECT_TRUE(Shots::near(image.pixelColor(20, 19), Qt::black, 16));
    EXPECT_TRUE(Shots::near(image.pixelColor(0, 30), Qt::black, 8));
    EXPECT_TRUE(Shots::near(image.pixelColor(39, 30), Qt::white, 8));
}

} // namespace
