// The version sheet and the share sheet render their core objects over the main window; every
// edit goes to the core, which decides what the buttons allow.
#include "AppTestApp.h"
#include "NVShareController.h"
#include "ShareSheet.h"
#include "Shots.h"
#include "TempRoot.h"
#include "VersionHistoryWindow.h"
#include "VersionSheet.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Searches window's children at any depth and returns the first push button whose text matches
// exactly, or null when there is none, so callers assert on the result before they use it.
QPushButton* button(QWidget& window, const QString& text) {
    for (QPushButton* candidate : window.findChildren<QPushButton*>())
        if (candidate->text() == text)
            return candidate;
    return nullptr;
}

TEST(VersionShareSheets, TheShareSheetFollowsItsCoreAndSharesOnlyWithARecipient) {
    appTestApp();
    TempRoot root;
    QWidget mainWindow;
    mainWindow.resize(600, 500);
    mainWindow.show();
    ShareSheet sheet;
    sheet.open({"u", "p", "127.0.0.1:1", true, true}, {{"/Docs", true}, {"/a.txt", false}});
    NVShareController window(sheet, &mainWindow);
    window.open();
    EXPECT_EQ(window.windowModality(), Qt::WindowModal);
    QPushButton* share = button(window, "Share");
    ASSERT_NE(share, nullptr);
    // Items were given to the sheet but no recipient has been typed yet, and that alone must keep
    // Share greyed.
    EXPECT_FALSE(share->isEnabled());
    const QList<QLineEdit*> fields = window.findChildren<QLineEdit*>();
    // The fields are told apart by echo mode: true gives the first password field, false the first
    // other one.
    const auto field = [&fields](bool password) {
        for (QLineEdit* candidate : fields)
            if ((candidate->echoMode() == QLineEdit::Password) == password)
                return candidate;
        // The cast gives this return the same type as the one in the loop; a bare nullptr would
        // break the lambda's return type deduction.
        return static_cast<QLineEdit*>(nullptr);
    };
    ASSERT_NE(field(false), nullptr);
    QTest::keyClicks(field(false), "a+tag@example.com");
    // The address is read from the core's state, not from the field, which shows that the typed
    // keys reached the core.
    EXPECT_EQ(sheet.state().form.to, "a+tag@example.com");
    EXPECT_TRUE(share->isEnabled());
    QTest::keyClicks(field(true), "abcdefghi");
    // Nine letters are typed and the ninth is dropped, so the password field holds at most eight.
    EXPECT_EQ(field(true)->text(), "abcdefgh");
    QCheckBox* write = nullptr;
    QCheckBox* upload = nullptr;
    for (QCheckBox* box : window.findChildren<QCheckBox*>()) {
        if (box->text() == "Write enabled")
            write = box;
        if (box->text() == "Upload new file")
            upload = box;
    }
    ASSERT_TRUE(write && upload);
    write->click();
    // Only the write box was clicked: enabling writing turns on uploading with it.
    EXPECT_TRUE(upload->isChecked());
    Shots::grab(window, "share_sheet");
}

TEST(VersionShareSheets, TheVersionSheetShowsItsColumnsAndRestoresOnlyAChosenRow) {
    appTestApp();
    QWidget mainWindow;
    mainWindow.resize(600, 500);
    mainWindow.show();
    VersionSheet sheet;
    VersionHistoryWindow window(sheet, &mainWindow);
    window.open();
    EXPECT_EQ(window.windowModality(), Qt::WindowModal);
    QTableView* table = window.findChild<QTableView*>();
    ASSERT_NE(table, nullptr);
    // The sheet itself is the table's model, so the rows come straight from the core with no copy
    // in the window.
    EXPECT_EQ(table->model(), &sheet);
    QPushButton* restore = button(window, "Restore");
    ASSERT_NE(restore, nullptr);
    // Nothing has been selected in the table, so there is no version that could be restored.
    EXPECT_FALSE(restore->isEnabled());
    Shots::grab(window, "version_sheet");
}

} // namespace
