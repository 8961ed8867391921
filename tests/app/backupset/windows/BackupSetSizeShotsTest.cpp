#include "AppTestApp.h"
#include "BackupSetSizeView.h"
#include "BackupSetTotals.h"
#include "Shots.h"

#include <QLabel>
#include <QProgressBar>

#include <gtest/gtest.h>

namespace {

// Pixels of the size text drawn in the colour: near white, or near black.
int textPixels(const QImage& shot, const QRect& area, bool white) {
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor pixel = shot.pixelColor(x, y);
            const int level = std::min({pixel.red(), pixel.green(), pixel.blue()});
            const int top = std::max({pixel.red(), pixel.green(), pixel.blue()});
            count += white ? level > 235 : top < 40;
        }
    return count;
}

} // namespace

// A set over the quota fills the level and shows its size in white; under it, the text is black.
TEST(BackupSetSizeShots, OverTheQuotaTheLevelIsFullAndTheTextWhite) {
    appTestApp();
    struct Case {
        const char* name;
        quint64 bytes;
        int percent;
        bool white;
    };
    for (const Case& c :
         {Case{"over", quint64(3) << 20, 100, true}, Case{"under", quint64(1) << 19, 25, false}}) {
        const BackupSetTotals totals = BackupSetTotals::compute({"/set"}, {{"/set", c.bytes}}, 2);
        MainWindowState state;
        state.backupSetPercent = int(totals.percentage);
        state.backupSetSizeText = totals.text;
        state.backupSetSizeWhite = totals.whiteText;
        BackupSetSizeView view;
        view.resize(200, 24);
        view.render(state);
        const QProgressBar* level = view.findChild<QProgressBar*>("BackupSetSizeLevel");
        const QLabel* text = view.findChild<QLabel*>("BackupSetSizeText");
        EXPECT_EQ(level->value(), c.percent) << c.name;
        EXPECT_FALSE(text->text().isEmpty()) << c.name;
        const QImage shot = Shots::grab(view, QString("app-backupset-size-") + c.name);
        const QRect area = text->geometry().translated(level->pos());
        EXPECT_GT(textPixels(shot, area, c.white), 0) << c.name;
        // The full level has no white of its own: there the white is the text.
        if (c.white) {
            EXPECT_EQ(textPixels(shot, area, false), 0) << c.name;
        }
        // The level is drawn up to its right end only when full.
        const QColor end = shot.pixelColor(level->width() - 4, level->height() / 2);
        EXPECT_EQ(end.blue() > end.red() + 40, c.percent == 100) << c.name;
    }
}
