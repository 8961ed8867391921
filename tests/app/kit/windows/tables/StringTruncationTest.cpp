/*
 * Checks how a text is shortened to a given width, with three dots in place of what is cut. The
 * function under test measures through a callable, so the tests hand it one from a fixed-width
 * font, which turns a width into a number of characters. Tables of text, room and mode can then
 * name the exact result.
 */
#include "StringTruncation.h"
#include "AppTestApp.h"

#include <QFontInfo>
#include <QFontMetricsF>

#include <gtest/gtest.h>

namespace {

// Widths measured in a fixed-width font, so that a result is known by its number of characters.
struct FixedWidthFont {
    FixedWidthFont() : font(QStringLiteral("DejaVu Sans Mono")), metrics(font) {}

    // The callable keeps a pointer to this object, so it must not outlive it.
    TextWidth widthOf() const {
        return [this](const QString& text) { return metrics.horizontalAdvance(text); };
    }
    // Room for that many characters and half of one more.
    double room(int characters) const {
        // The half character keeps rounding from deciding what fits: room(7) takes 7 characters
        // and never 8.
        return (characters + 0.5) * metrics.horizontalAdvance(QLatin1Char('x'));
    }

    // Must stay declared before metrics, which is built from it; members are initialised in the
    // order of declaration.
    QFont font;
    QFontMetricsF metrics;
};

TEST(StringTruncation, ShortensAtTheHeadTheTailOrTheMiddleUntilTheTextFits) {
    appTestApp();
    const FixedWidthFont fixed;
    // Qt silently substitutes another font for a missing one, and with a proportional font the
    // counts below would mean nothing.
    ASSERT_TRUE(QFontInfo(fixed.font).fixedPitch());
    const QString path = QStringLiteral("/home/ann/Documents/plan.txt");
    const QString digits = QStringLiteral("0123456789");
    struct Case {
        QString text;
        int room;
        int mode;
        QString expected;
    };
    // The dots count toward the room: of 20 characters 17 are left for the path, which the middle
    // mode splits into 9 before the dots and 8 after.
    for (const Case& test : QList<Case>{
             {path, 20, kTruncateHead, QStringLiteral("...ocuments/plan.txt")},
             {path, 20, kTruncateTail, QStringLiteral("/home/ann/Documen...")},
             {path, 20, kTruncateMiddle, QStringLiteral("/home/ann...plan.txt")},
             // Any other line-break mode shortens in the middle.
             {path, 20, 0, QStringLiteral("/home/ann...plan.txt")},
             {digits, 7, kTruncateHead, QStringLiteral("...6789")},
             {digits, 7, kTruncateTail, QStringLiteral("0123...")},
             // The middle run grows right, then left: 5, 5-6, 4-6, 4-7, 3-7, 3-8.
             {digits, 7, kTruncateMiddle, QStringLiteral("012...9")},
             {digits, 8, kTruncateMiddle, QStringLiteral("012...89")},
             // Narrower than the dots themselves: the run reaches the start or the end.
             {digits, 2, kTruncateHead, QStringLiteral("...")},
             {digits, 2, kTruncateTail, QStringLiteral("...")},
             {digits, 2, kTruncateMiddle, QStringLiteral("...")},
         }) {
        EXPECT_EQ(NSStringByTruncatingStringWithAttributesForWidth(test.text, fixed.widthOf(),
                                                                   fixed.room(test.room), test.mode),
                  test.expected)
            << test.text.toStdString() << " in " << test.room << " mode " << test.mode;
    }
}

TEST(StringTruncation, AStringThatFitsIsKeptAndOneCharacterThatDoesNotIsTheDots) {
    appTestApp();
    const FixedWidthFont fixed;
    const QString path = QStringLiteral("/home/ann/Documents/plan.txt");
    for (const int mode : {kTruncateHead, kTruncateTail, kTruncateMiddle}) {
        // The room is exactly the path's own width, the limit at which a text is still kept whole.
        EXPECT_EQ(NSStringByTruncatingStringWithAttributesForWidth(path, fixed.widthOf(),
                                                                   fixed.widthOf()(path), mode),
                  path)
            << mode;
        // room(0) is half a character, too narrow even for the dots, yet they are returned.
        EXPECT_EQ(NSStringByTruncatingStringWithAttributesForWidth(QStringLiteral("x"), fixed.widthOf(),
                                                                   fixed.room(0), mode),
                  QStringLiteral("..."))
            << mode;
    }
}

} // namespace
