#include "DeletablePath.h"

#include <gtest/gtest.h>

// A remote delete sends what passes here to the account: a path that names the whole account or
// reaches out of a folder would delete far more than the user chose.
TEST(DeletablePath, RefusesWhatNamesTheAccountOrLeavesAFolder) {
    struct Case {
        QString path;
        bool deletable;
    };
    const Case cases[] = {
        {"", false},
        {"/", false},
        {"//", false},
        {".", false},
        {"..", false},
        {"./", false},
        {"./.", false},
        {"././", false},
        {"./x", false},
        {"/a/../b", false},
        {"/a/..", false},
        {"/a/./b", false},
        {"/a/b/.", false},
        {"/a;rm", false},
        {QString("/a") + QChar(0) + "b", false},
        {"/x\n/Documents", false},
        {"/x\r/Documents", false},
        {"/Documents/report.txt", true},
        {"/a/..b/c", true},
        {"/a/b../c", true},
        {"/a/.hidden", true},
        {"/a/...", true},
        {"relative/name", true},
        {"/a b/Grüße [1].txt", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DeletablePath::canDeleteFile(c.path), c.deletable) << c.path.toStdString();
}

// One guard serves both programs: the daemon's requests also refuse "=", the application's keep it.
TEST(DeletablePath, TheEqualsSignIsRefusedOnlyWhenAsked) {
    struct Case {
        QString path;
        DeletablePath::EqualsSign equals;
        bool deletable;
    };
    using E = DeletablePath::EqualsSign;
    const Case cases[] = {
        {"/a=b", E::Allowed, true},  {"/a=b", E::Refused, false},      {"/ab", E::Refused, true},
        {"/a;b", E::Allowed, false}, {"/a/../b=c", E::Allowed, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DeletablePath::canDeleteFile(c.path, c.equals), c.deletable) << c.path.toStdString();
}
