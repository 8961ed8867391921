/*
 * Checks the wording of the folder size alert and when there is one. The text function only joins
 * a path, a size and the exclusion flag, while the message function measures the path first and
 * may return nothing. Table row and tree node differ in blanks and in their answer to a missing
 * path.
 */
#include "FolderSizeAlert.h"
#include "TSUtility.h"
#include "TempRoot.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

TEST(FolderSizeAlert, EachMenuHasItsOwnTextsWithTheirBlanks) {
    TempRoot root;
    using F = FolderSizeAlert::From;
    struct Case {
        F from;
        bool excluded;
        const char* expected;
    };
    // The path goes in as "100% Docs" and is expected as "100 Docs": the percent sign is dropped
    // for both menus.
    const Case cases[] = {
        {F::BackupSetRow, false, "Size of folder (/h/a/100 Docs)  is 2 KB "},
        {F::BackupSetRow, true,
         "Size of folder (/h/a/100 Docs)  is 2 KB. \nThis folder is excluded from the Backup set."},
        {F::TreeNode, false, "Size of folder (/h/a/100 Docs) is 2 KB."},
        {F::TreeNode, true,
         "Size of folder (/h/a/100 Docs) is 2 KB. \nThis folder is excluded from the Backup set."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FolderSizeAlert::text(c.from, "/h/a/100% Docs", "2 KB", c.excluded), c.expected);
}

TEST(FolderSizeAlert, TheRootCountsItsUsedSpaceAndAMissingPathOnlyTheTablesMessage) {
    TempRoot root;
    const std::optional<QString> whole =
        FolderSizeAlert::message("/", FolderSizeAlert::From::TreeNode, false);
    ASSERT_TRUE(whole.has_value());
    EXPECT_TRUE(whole->startsWith("Size of folder (/) is ")) << whole->toStdString();
    // An ending of " is ." would mean that the size came out empty.
    EXPECT_FALSE(whole->endsWith(" is .")) << whole->toStdString();

    const QString missing = root.path("gone");
    EXPECT_FALSE(FolderSizeAlert::message(missing, FolderSizeAlert::From::TreeNode, false).has_value());
    EXPECT_EQ(FolderSizeAlert::message(missing, FolderSizeAlert::From::BackupSetRow, false),
              QString("Size of folder (%1)  is  ").arg(missing));

    QDir().mkpath(root.path("folder"));
    QFile file(root.path("folder/a.bin"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(3000, 'x'));
    // Closing writes out the buffered 3000 bytes; measured earlier, the file could still count as
    // empty.
    file.close();
    EXPECT_EQ(FolderSizeAlert::message(root.path("folder"), FolderSizeAlert::From::TreeNode, false),
              QString("Size of folder (%1) is %2.")
                  .arg(root.path("folder"), TSUtility::formatedFileSizeAsString(QVariant::fromValue(
                                                TSUtility::fastFolderSize(root.path("folder"))))));
}
