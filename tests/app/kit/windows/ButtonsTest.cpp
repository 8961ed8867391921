/*
 * Checks the small parts of the buttons: the text cut to eight characters, the text colour, a
 * button that is there to be clicked but not seen, and the tinting of a drawn image. Colours are
 * compared through Shots::near, with a tolerance where a product is rounded. The tests share no
 * state.
 */
#include "AppTestApp.h"
#include "ButtonTextColor.h"
#include "NVButton.h"
#include "NVButtonCell.h"
#include "Shots.h"
#include "TSStringFormater.h"

#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(TSStringFormater, ShowsAtMostEightCharacters) {
    struct Case {
        const char* value;
        const char* shown;
    };
    // The cases sit on both sides of the limit: nine characters lose the last, eight stay whole,
    // and an empty text stays empty.
    for (const Case& c :
         {Case{"123456789", "12345678"}, Case{"12345678", "12345678"}, Case{"abc", "abc"}, Case{"", ""}})
        EXPECT_EQ(TSStringFormater::stringForObjectValue(c.value), c.shown) << c.value;
}

TEST(ButtonTextColor, TheColourSetIsTheColourReported) {
    appTestApp();
    QPushButton button("Login");
    ButtonTextColor::setTextColor(button, Qt::white);
    EXPECT_EQ(ButtonTextColor::textColor(button), QColor(Qt::white));
}

TEST(NVButton, DrawsNothingButTakesClicks) {
    appTestApp();
    // A ground of a known colour lies under the whole button, so anything the button drew at the
    // middle, where its text would be, would change the pixel.
    QWidget ground;
    ground.setAutoFillBackground(true);
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(10, 120, 200));
    ground.setPalette(palette);
    ground.resize(80, 40);
    auto* button = new NVButton(&ground);
    button->setGeometry(0, 0, 80, 40);
    button->setText("invisible");
    QSignalSpy clicked(button, &QAbstractButton::clicked);
    const QImage shot = Shots::grab(ground, "nvbutton");
    EXPECT_TRUE(Shots::near(shot.pixelColor(40, 20), QColor(10, 120, 200)));
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_TRUE(button->isChecked()) << "it toggles";
}

TEST(NVButtonCell, OnlyTheDrawnPixelsTakeTheTint) {
    // One white pixel, one mid grey and two transparent ones. The tint is multiplied by the
    // brightness: white gives the tint itself, and grey gives 200 x 128 / 255, about 100.
    QImage drawn(4, 1, QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    drawn.setPixelColor(0, 0, Qt::white);
    drawn.setPixelColor(1, 0, QColor(128, 128, 128));
    const QImage tinted = NVButtonCell::tinted(drawn, QColor(0, 200, 0));
    EXPECT_TRUE(Shots::near(tinted.pixelColor(0, 0), QColor(0, 200, 0)));
    EXPECT_TRUE(Shots::near(tinted.pixelColor(1, 0), QColor(0, 100, 0), 3)) << "the shading shows through";
    EXPECT_EQ(tinted.pixelColor(3, 0).alpha(), 0);
    // A transparent tint means no tint: the image comes back unchanged, not blanked.
    EXPECT_EQ(NVButtonCell::tinted(drawn, Qt::transparent), drawn);
}

} // namespace
