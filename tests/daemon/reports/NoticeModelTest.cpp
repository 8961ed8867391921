// The notice panel's content and layout as its model decides them, for well-formed and bad
// notice dictionaries.
#include "NoticeModel.h"
#include "DisplayController.h"

#include <gtest/gtest.h>

namespace {

// Goes through DisplayController::contentOf, so the cases cover the reading of the dictionary as
// well as the model's own decisions.
NoticeModel modelOf(const QVariantMap& notice) {
    return NoticeModel(DisplayController::contentOf(notice));
}

} // namespace

TEST(NoticeModelTest, OnlyAnExceededQuotaOffersTheUpgradeAndCentresTheMessage) {
    struct Case {
        const char* message;
        bool upgrade;
    };
    // The message is matched on its opening words "You have exceeded", with case and position
    // counting: a leading space or a small "y" makes it an ordinary message.
    const Case cases[] = {
        {"You have exceeded your quota. Please upgrade your account.", true},
        {"You have exceeded", true},
        {"Completed Successfully", false},
        {" You have exceeded your quota.", false},
        {"you have exceeded your quota.", false},
        {"", false},
    };
    for (const Case& c : cases) {
        const NoticeModel model = modelOf({{"Message", c.message}});
        EXPECT_EQ(model.showsUpgradeButton(), c.upgrade) << c.message;
        EXPECT_EQ(model.centresMessage(), c.upgrade) << c.message;
    }
}

TEST(NoticeModelTest, TheBarIsHeldWithinNoneAndAllOfTheQuota) {
    struct Case {
        QVariant usedQuota;
        int value;
        const char* text;
    };
    // The share arrives as text and may be damaged. Values outside 0 to 100 go to the nearer end,
    // and a number too large for an int must still end at 100 and not fall back to 0. A missing
    // value counts as 0.
    const Case cases[] = {
        {" 75", 75, "75 %"},
        {" 0", 0, "0 %"},
        {" 100", 100, "100 %"},
        {" -1", 0, "0 %"},
        {"-250", 0, "0 %"},
        {" 101", 100, "100 %"},
        {"99999999999999999999", 100, "100 %"},
        {QVariant(), 0, "0 %"},
    };
    for (const Case& c : cases) {
        const NoticeModel model = modelOf({{"UsedQuota", c.usedQuota}});
        EXPECT_EQ(model.barValue(), c.value) << c.usedQuota.toString().toStdString();
        EXPECT_EQ(model.barText(), c.text) << c.usedQuota.toString().toStdString();
    }
    // The filled width is the share of the full width, 115 * 75 / 100 = 86.25, without rounding to
    // whole pixels. The limits hold here too, so a share of 130 fills 115 and no more.
    EXPECT_EQ(NoticeModel::usedWidth(75, 115), 86.25);
    EXPECT_EQ(NoticeModel::usedWidth(-5, 115), 0);
    EXPECT_EQ(NoticeModel::usedWidth(130, 115), 115);
}

TEST(NoticeModelTest, MissingKeysLeaveTheirFieldsEmptyAndTheOthersInPlace) {
    // subtitle() counts from 0 while the keys count from 1, so "Subtitle2" is subtitle(1). Giving
    // only the middle one shows that the texts do not move up when their neighbours are missing.
    const NoticeModel model = modelOf({{"Subtitle2", "Quota Information : 1 GB Out Of 2 GB"}});
    EXPECT_EQ(model.title(), "");
    EXPECT_EQ(model.message(), "");
    EXPECT_EQ(model.subtitle(0), "");
    EXPECT_EQ(model.subtitle(1), "Quota Information : 1 GB Out Of 2 GB");
    EXPECT_EQ(model.subtitle(2), "");
    EXPECT_FALSE(model.showsUpgradeButton());
    EXPECT_EQ(model.barValue(), 0);
}

TEST(NoticeModelTest, TextsPassUnchangedWhateverTheyHold) {
    // Empty, very long, multi-line, non-ASCII and markup texts: the model must not trim, shorten,
    // convert or escape them.
    const QString texts[] = {"", QString(10000, 'x'), "first line\nsecond line\r\nthird",
                             "Kontō: anna@exämple.com — 容量 ✓", "<b>bold</b> &amp; <a href=\"x\">link</a>"};
    for (const QString& text : texts) {
        const NoticeModel model =
            modelOf({{"Title", text}, {"Message", text}, {"Subtitle1", text}, {"Subtitle3", text}});
        EXPECT_EQ(model.title(), text);
        EXPECT_EQ(model.message(), text);
        EXPECT_EQ(model.subtitle(0), text);
        EXPECT_EQ(model.subtitle(2), text);
    }
}

TEST(NoticeModelTest, TheViewsSitWhereThePanelDrawsThem) {
    // Frames are measured from the panel's top left corner. The message, for example, runs from 17
    // to 17 + 394 = 411, leaving the same 17 on the right of the 428 wide panel.
    const QRect panel(0, 0, NoticeModel::panelWidth, NoticeModel::panelHeight);
    EXPECT_EQ(panel.size(), QSize(428, 264));
    EXPECT_EQ(NoticeModel::closeButtonFrame(), QRect(6, 6, 24, 24));
    EXPECT_EQ(NoticeModel::messageFrame(), QRect(17, 73, 394, 64));
    EXPECT_EQ(NoticeModel::titleFrame(), QRect(17, 188, 394, 36));
    EXPECT_EQ(NoticeModel::barFrame(), QRect(303, 132, 115, 12));
    EXPECT_EQ(NoticeModel::upgradeButtonFrame(), QRect(172, 106, 85, 20));
    EXPECT_EQ(NoticeModel::viewLogButtonFrame(), QRect(325, 228, 85, 20));
    // Adds the frames that have no exact position above, such as the icon and the separator, and
    // requires each one to lie wholly inside the panel. A new frame has to be added to this list
    // to be covered.
    for (const QRect& frame :
         {NoticeModel::closeButtonFrame(), NoticeModel::iconFrame(), NoticeModel::subtitleFrame(0),
          NoticeModel::subtitleFrame(1), NoticeModel::messageFrame(), NoticeModel::barFrame(),
          NoticeModel::separatorFrame(), NoticeModel::nextJobHeadingFrame(), NoticeModel::titleFrame(),
          NoticeModel::viewLogButtonFrame(), NoticeModel::upgradeButtonFrame()})
        EXPECT_TRUE(panel.contains(frame)) << frame.x() << "," << frame.y();
}
