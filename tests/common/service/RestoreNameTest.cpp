// Names from the server before they enter a restore list: refused, never repaired.
#include "RestoreName.h"

#include <gtest/gtest.h>

namespace {

using Form = RestoreName::Form;

// Whole path components count, not substrings: "..hidden/..." passes because neither of its parts
// is exactly "." or "..", while "sub/../../x" and "sub/./x" are refused for such a part. A leading
// slash is refused in the relative form and required in the absolute one.
TEST(RestoreName, RefusesNamesThatLeaveTheFolderOrSplitALine) {
    const struct {
        QString name;
        Form form;
        bool refused;
    } cases[] = {
        {"../../x", Form::Relative, true},
        {"/etc/passwd", Form::Relative, true},
        {"a\nb", Form::Relative, true},
        {"a\rb", Form::Relative, true},
        {QString("a") + QChar(0) + "b", Form::Relative, true},
        {".", Form::Relative, true},
        {"", Form::Relative, true},
        {"sub/../../x", Form::Relative, true},
        {"sub/./x", Form::Relative, true},
        {"relative/x", Form::Absolute, true},
        {"/", Form::Absolute, true},
        {"/Users/a/..", Form::Absolute, true},
        {"sub/x.txt", Form::Relative, false},
        {"..hidden/...", Form::Relative, false},
        {"with blank/é 中.txt", Form::Relative, false},
        {"/Users/a/x.txt", Form::Absolute, false},
    };
    for (const auto& test : cases) {
        // An empty text from refusal() means the name is accepted; any other text means it is
        // refused.
        EXPECT_EQ(!RestoreName::refusal(test.name, test.form).isEmpty(), test.refused)
            << test.name.toStdString() << (test.form == Form::Relative ? " relative" : " absolute");
    }
}

// The account path is placed below the folder, whether or not the folder ends in a slash.
// "/../etc/passwd" would resolve to /home/u/etc/passwd, outside /home/u/Restore, so it is refused.
TEST(RestoreName, TheLocalPathMustLieInsideTheChosenFolder) {
    const struct {
        QString accountPath;
        QString chosenFolder;
        bool refused;
    } cases[] = {
        {"/Users/a/x.txt", "/home/u/Restore", false},
        {"/Users/a/x.txt", "/home/u/Restore/", false},
        {"/x", "/", false},
        {"/../etc/passwd", "/home/u/Restore", true},
        {"//", "/home/u/Restore", true},
        {"etc/passwd", "/home/u/Restore", true},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(!RestoreName::refusal(test.accountPath, test.chosenFolder).isEmpty(), test.refused)
            << test.accountPath.toStdString() << " in " << test.chosenFolder.toStdString();
    }
}

} // namespace
