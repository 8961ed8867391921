/*
 * Checks the kit's small parts: images and icons looked up by name, link markup built from plain
 * text, and the pixels of a label with a shadow and of a thin line. The markup tests compare whole
 * strings, while the drawing tests read colours from a picture taken through Shots. Tests that
 * make widgets or icon pixmaps call widgetTestApp() first, since Qt needs its application object
 * before either.
 */
#include "EtchedText.h"
#include "Hyperlink.h"
#include "KitImages.h"
#include "QtPrinters.h"
#include "Shots.h"
#include "TraceCapture.h"
#include "WidgetTestApp.h"
#include "customBox.h"

#include <gtest/gtest.h>

namespace {

TEST(KitImagesTest, HasEveryImageTheWindowsName) {
    const char* const names[] = {"MiniLogo",
                                 "InfoCloseButton",
                                 "btn_viewLog",
                                 "btn_upgrade",
                                 "HUDCloseButton",
                                 "IWWindowCornerTL",
                                 "IWWindowCornerTR",
                                 "IWWindowCornerBL",
                                 "IWWindowCornerBR",
                                 "IWWindowResizeControl",
                                 "top_left",
                                 "top_middle",
                                 "top_right",
                                 "bottom_left",
                                 "bottom_middle",
                                 "bottom_right",
                                 "flat_top_left",
                                 "flat_top_middle",
                                 "flat_top_right",
                                 "flat_bottom_left",
                                 "flat_bottom_middle",
                                 "flat_bottom_right",
                                 "middle_left",
                                 "middle_right",
                                 "highlight_light_blue",
                                 "highlight_grey"};
    for (const char* name : names)
        EXPECT_FALSE(KitImages::imageNamed(name).isNull()) << name;
    EXPECT_EQ(KitImages::imageNamed("HUDCloseButton").size(), QSize(13, 13));
    EXPECT_EQ(KitImages::imageNamed("btn_viewLog").size(), QSize(85, 20));
}

TEST(KitImagesTest, AnUnknownNameGivesANullImageAndATraceLine) {
    TraceCapture trace;
    EXPECT_TRUE(KitImages::imageNamed("NoSuchImage").isNull());
    EXPECT_TRUE(trace.contains("No image named \"NoSuchImage\""));
}

// An icon offers each drawing the kit has of the name at its own pixel size: a panel asking for
// the large size must get the large drawing, not the small one scaled.
TEST(KitImagesTest, AnIconOffersEachDrawingOfTheNameAtItsPixelSize) {
    const struct {
        const char* name;
        QList<QSize> sizes;
    } cases[] = {
        {"NorvaneMenuIcon", {QSize(22, 22), QSize(44, 44)}},
        {"NorvaneUpgradeMenuIcon", {QSize(22, 22), QSize(44, 44)}},
        {"MiniLogo", {QSize(120, 42)}},
        {"NoSuchImage", {}},
    };
    widgetTestApp();
    for (const auto& test : cases) {
        const QIcon icon = KitImages::iconNamed(test.name);
        // The lists are compared in order, 22 pixels before 44. For the unknown name the list is
        // empty, so the loop below has nothing to check.
        EXPECT_EQ(icon.availableSizes(), test.sizes) << test.name;
        for (const QSize& size : test.sizes)
            EXPECT_EQ(icon.pixmap(size).size(), size) << test.name;
    }
}

TEST(HyperlinkTest, StylesTheWholeTextAsABlueUnderlinedLinkNeverAsMarkup) {
    // The ampersand and the angle brackets must come out escaped, so that the b tags show as text
    // instead of turning it bold.
    EXPECT_EQ(
        Hyperlink::hyperlinkFromString("Terms & <b>conditions</b>"),
        "<span style=\"color:#0000ff; text-decoration:underline\">Terms &amp; &lt;b&gt;conditions&lt;/b&gt;"
        "</span>");
}

TEST(HyperlinkTest, ALinkCarriesItsUrlWithoutLettingItOrTheTextBecomeMarkup) {
    // The double quote in the address would end the href attribute early, so it must come out as
    // %22; the ampersand between the two query values becomes an entity.
    EXPECT_EQ(Hyperlink::hyperlinkFromStringWithURL("A & B", QUrl("http://host.example/a\"b<c>?q=1&r=2")),
              "<a href=\"http://host.example/a%22b%3Cc%3E?q=1&amp;r=2\" style=\"color:#0000ff; "
              "text-decoration:underline\">A &amp; B</a>");
}

TEST(EtchedTextTest, DrawsTheShadowBelowAndRightOfTheText) {
    widgetTestApp();
    EtchedText label("H");
    label.setShadowColor(Qt::red);
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, Qt::black);
    palette.setColor(QPalette::Window, Qt::white);
    label.setPalette(palette);
    // Makes the label paint its own white ground, which is near neither black nor red and so drops
    // out of the count below.
    label.setAutoFillBackground(true);
    QFont font = label.font();
    font.setPixelSize(30);
    label.setFont(font);
    label.resize(60, 50);
    const QImage shot = Shots::grab(label, "etched-text");

    // Sums of the pixel positions of each colour, divided by the counts further down to give the
    // centre of the text and of its shadow. Edge pixels blended too far from both colours are left
    // out.
    QPointF black, red;
    int blacks = 0, reds = 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            const QColor colour = shot.pixelColor(x, y);
            if (Shots::near(colour, Qt::black, 30)) {
                black += QPointF(x, y);
                ++blacks;
            } else if (Shots::near(colour, Qt::red, 30)) {
                red += QPointF(x, y);
                ++reds;
            }
        }
    }
    // Both counts are divisors below, so the test must stop here if either colour is absent.
    ASSERT_GT(blacks, 0);
    ASSERT_GT(reds, 0);
    // Image y grows downward, so a positive offset means right and below: a shadow centre of (22,
    // 26) against a text centre of (20, 24) gives (2, 2).
    const QPointF offset = red / reds - black / blacks;
    EXPECT_GT(offset.x(), 1);
    EXPECT_GT(offset.y(), 1);
}

TEST(CustomBoxTest, IsAPlainGreyBar) {
    widgetTestApp();
    customBox line;
    line.resize(393, 1);
    const QImage shot = Shots::grab(line, "custom-box");
    EXPECT_TRUE(Shots::near(shot.pixelColor(200, 0), Shots::grey(0.5)));
}

} // namespace
