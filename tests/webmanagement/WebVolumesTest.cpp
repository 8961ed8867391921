/*
 * Checks the translation between the paths a web site uses, which begin with a volume name, and
 * local paths, in both directions. Every test builds the same set of volumes through one function.
 */
#include "WebVolumes.h"

#include <gtest/gtest.h>

namespace {

WebVolumes machine() {
    // Two volumes are called HD on purpose: the first, at "/", is the one the name leads to.
    return WebVolumes(
        {{"HD", "/"}, {"HD2", "/media/HD2"}, {"Data", "/media/alice/Data"}, {"HD", "/media/HD"}});
}

TEST(WebVolumes, ASitesPathLeadsIntoTheVolumeItNamesAndNoFurther) {
    const struct {
        const char* webPath;
        const char* local; // empty: refused
    } cases[] = {
        {"HD", "/"},
        {"HD/home/a", "/home/a"},
        {"HD2", "/media/HD2"},
        {"HD2/x", "/media/HD2/x"},
        {"Data//photos/", "/media/alice/Data/photos"},
        {"HD/../etc", ""},
        {"HD2/./x", ""},
        {"..", ""},
        {"Nowhere/x", ""},
        {"", ""},
    };
    for (const auto& test : cases) {
        const std::optional<WebVolumes::Location> location = machine().localPath(test.webPath);
        EXPECT_EQ(location ? location->path : QString(), test.local) << test.webPath;
    }
}

TEST(WebVolumes, ALocalPathIsNamedByTheVolumeThatHoldsIt) {
    // The longest matching mount point wins, and only at a whole folder name: "/media/HD22/x" is
    // not inside "/media/HD2". "/media/HD/x" gets no name, because "HD/x" would lead back to "/x".
    const struct {
        const char* local;
        const char* webPath; // empty: none
    } cases[] = {
        {"/", "HD"},
        {"/home/a/media/HD2/x", "HD/home/a/media/HD2/x"},
        {"/media/HD2/x", "HD2/x"},
        {"/media/HD22/x", "HD/media/HD22/x"},
        {"/media/alice/Data", "Data"},
        {"/media/HD/x", ""},
        {"relative/x", ""},
    };
    for (const auto& test : cases)
        EXPECT_EQ(machine().WebServerPath(test.local).value_or(QString()), test.webPath) << test.local;
    // The names come sorted, with the doubled HD listed once.
    EXPECT_EQ(machine().names(), (QStringList{"Data", "HD", "HD2"}));
}

} // namespace
