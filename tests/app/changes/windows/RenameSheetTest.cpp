/*
 * Opens the rename sheet afresh for each row of a table, types into its field, clicks the button
 * with the row's caption and counts the signals that hand the name on.
 */
#include "AppTestApp.h"
#include "NVRenameController.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

// Typing beyond the longest name keeps the first 250 characters; Rename hands on what the field
// holds, Cancel nothing.
TEST(RenameSheet, KeepsAtMostTheLongestNameAndHandsItOnOnRename) {
    appTestApp();
    struct Case {
        const char* label;
        int typed;
        int kept;
        const char* button;
        int asked;
    };
    const Case cases[] = {
        {"long", 300, 250, "Rename", 1}, {"short", 10, 10, "Rename", 1}, {"cancelled", 10, 10, "Cancel", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        QWidget parent;
        NVRenameController sheet("a.jpg", &parent);
        QSignalSpy asked(&sheet, &NVRenameController::renameAsked);
        sheet.open();
        auto* field = sheet.findChild<QLineEdit*>();
        ASSERT_NE(field, nullptr);
        // Whatever the field already shows would count towards the limit, so it is emptied first;
        // then 300 typed characters leave 250, and 10 stay 10.
        field->clear();
        QTest::keyClicks(field, QString(c.typed, 'n'));
        EXPECT_EQ(sheet.typedName(), QString(c.kept, 'n'));
        for (QPushButton* button : sheet.findChildren<QPushButton*>()) {
            if (button->text() == c.button)
                button->click();
        }
        // A wrong count ends the test here, since reading the first signal below needs one to
        // exist.
        ASSERT_EQ(asked.count(), c.asked);
        if (c.asked) {
            EXPECT_EQ(asked.at(0).at(0).toString(), QString(c.kept, 'n'));
        }
    }
}
