/*
 * Adds, finds and removes login items through LoginItemRegistry and compares its answers with the
 * .desktop files in the login items' folder. An item's index is its place in the list that
 * allLoginItems() gives, so adding or removing an entry can shift the indexes after it. Each test
 * creates its TempRoot before touching the folder and expects to find only the entries it made
 * itself. Entries are made through the registry or, where a test needs an Exec line of its own, by
 * writeEntry().
 */
#include "LoginItemRegistry.h"
#include "LoginItems.h"
#include "TempRoot.h"
#include "TraceCapture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QVariantMap>

#include <gtest/gtest.h>

namespace {

const QString kMonitor = QStringLiteral("/usr/bin/norvane-monitor");
const QString kApplication = QStringLiteral("/usr/bin/norvane");

// Writes an entry straight into the folder, past the registry. The name is the whole file name,
// ".desktop" included. A failed ASSERT returns from this helper only, so the calling test goes on
// without the entry.
void writeEntry(const QString& name, const QString& exec) {
    QDir().mkpath(LoginItems::folder());
    QFile file(LoginItems::folder() + "/" + name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(("[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + exec + "\n").toUtf8());
}

// Sorted by name, so that the result can be compared with a literal list whatever order the files
// were made in.
QStringList entryFiles() {
    return QDir(LoginItems::folder()).entryList(QDir::Files, QDir::Name);
}

// Every start of the monitor adds it again; it must still start only once at login.
TEST(LoginItemRegistry, TwoStartsLeaveOneItem) {
    TempRoot root;
    ASSERT_TRUE(LoginItemRegistry::addLoginItemWithPath(kMonitor, false));
    ASSERT_TRUE(LoginItemRegistry::addLoginItemWithPath(kMonitor, false));
    EXPECT_EQ(entryFiles(), QStringList({"norvane-monitor.desktop"}));
    const std::optional<QVariantList> items = LoginItemRegistry::allLoginItems();
    ASSERT_TRUE(items.has_value());
    ASSERT_EQ(items->size(), 1);
    const QVariantMap item = items->first().toMap();
    EXPECT_EQ(item.value("URL").toUrl(), QUrl::fromLocalFile(kMonitor));
    EXPECT_EQ(item.value("Hidden"), QVariant(false));
    EXPECT_EQ(LoginItemRegistry::indexForLoginItemWithPath(kMonitor), 0);
}

TEST(LoginItemRegistry, ItemsAreFoundAtTheirIndexByPathOrUrl) {
    TempRoot root;
    ASSERT_TRUE(LoginItemRegistry::addLoginItemWithPath(kMonitor, false));
    ASSERT_TRUE(LoginItemRegistry::addLoginItemWithURL(QUrl::fromLocalFile(kApplication), true));
    // A URL that is no local file is refused, so the list below holds two items, not three.
    EXPECT_FALSE(LoginItemRegistry::addLoginItemWithURL(QUrl("https://www.norvane.example/norvane"), false));
    const std::optional<QVariantList> items = LoginItemRegistry::allLoginItems();
    ASSERT_TRUE(items.has_value());
    ASSERT_EQ(items->size(), 2);
    // In the order of the entries' names: "norvane-monitor.desktop" before "norvane.desktop".
    EXPECT_EQ(items->at(1).toMap().value("URL").toUrl(), QUrl::fromLocalFile(kApplication));
    EXPECT_EQ(items->at(1).toMap().value("Hidden"), QVariant(true));

    EXPECT_EQ(LoginItemRegistry::indexForLoginItemWithPath(kApplication), 1);
    // Paths are compared in their cleaned form: the doubled slash and the "/./" still lead to the
    // entry for kMonitor.
    EXPECT_EQ(LoginItemRegistry::indexForLoginItemWithPath("/usr//bin/./norvane-monitor"), 0);
    EXPECT_EQ(LoginItemRegistry::indexForLoginItemWithURL(QUrl::fromLocalFile(kMonitor)), 0);
    EXPECT_EQ(LoginItemRegistry::indexForLoginItemWithPath("/usr/bin/norvane-daemon"), -1);
    // The path part of this URL is exactly kMonitor. Comparing paths without looking at the scheme
    // would answer 0 here.
    EXPECT_EQ(LoginItemRegistry::indexForLoginItemWithURL(QUrl("https://www.norvane.example" + kMonitor)),
              -1);
}

TEST(LoginItemRegistry, RemovingWhatIsNoItemAnswersNoAndDeletesNothing) {
    TempRoot root;
    ASSERT_TRUE(LoginItemRegistry::addLoginItemWithPath(kMonitor, false));
    writeEntry("other.desktop", "/usr/bin/other --flag");
    const QStringList before = entryFiles();
    EXPECT_FALSE(LoginItemRegistry::removeLoginItemWithPath(kApplication));
    // The folder a program lies in is not the program, so a match on the beginning of the path
    // must not count.
    EXPECT_FALSE(LoginItemRegistry::removeLoginItemWithPath("/usr/bin"));
    EXPECT_FALSE(LoginItemRegistry::removeLoginItemWithURL(QUrl("https://www.norvane.example" + kMonitor)));
    // With two entries, 0 and 1 are the valid indexes and 2 is the first one past the end. The -1
    // matters because the index lookups answer it for "not found", and a caller may pass it
    // straight on.
    for (const int index : {-1, 2, 100})
        EXPECT_FALSE(LoginItemRegistry::removeLoginItemAtIndex(index)) << index;
    EXPECT_EQ(entryFiles(), before);
}

TEST(LoginItemRegistry, RemovalByIndexTakesThatItemOnly) {
    TempRoot root;
    ASSERT_TRUE(LoginItemRegistry::addLoginItemWithPath(kMonitor, false));
    ASSERT_TRUE(LoginItemRegistry::addLoginItemWithPath(kApplication, false));
    // Index 1 is kApplication, as "-" sorts before "." and so "norvane-monitor.desktop" comes
    // first.
    ASSERT_TRUE(LoginItemRegistry::removeLoginItemAtIndex(1));
    EXPECT_EQ(entryFiles(), QStringList({"norvane-monitor.desktop"}));
}

// An entry the user copied under a name of their own would start the program just the same.
TEST(LoginItemRegistry, RemovalByPathTakesEveryItemOfTheProgram) {
    TempRoot root;
    ASSERT_TRUE(LoginItemRegistry::addLoginItemWithPath(kApplication, false));
    // The program is quoted and followed by an argument, so it is only recognised if the Exec line
    // is taken apart instead of compared as a whole. One call must then remove both this entry and
    // the registry's own.
    writeEntry("a-copy.desktop", "\"/usr/bin/norvane\" %U");
    writeEntry("other.desktop", "/usr/bin/other");
    EXPECT_TRUE(LoginItemRegistry::removeLoginItemWithPath(kApplication));
    EXPECT_EQ(LoginItemRegistry::indexForLoginItemWithPath(kApplication), -1);
    EXPECT_EQ(entryFiles(), QStringList({"other.desktop"}));
}

TEST(LoginItemRegistry, ItemsThatCannotBeReadAreNoneAndSaySo) {
    TempRoot root;
    // Only the parent is made, and a plain file then takes the folder's place, so the folder can
    // be neither listed nor created.
    QDir().mkpath(QFileInfo(LoginItems::folder()).path());
    QFile blocker(LoginItems::folder());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    TraceCapture trace;
    // No value means "could not be read", which a caller must be able to tell from an empty list.
    // The index lookup and the removal below have no such third answer and give -1 and false, as
    // for an item that is not there.
    EXPECT_FALSE(LoginItemRegistry::allLoginItems().has_value());
    EXPECT_TRUE(trace.contains("The login items could not be read"));
    EXPECT_FALSE(LoginItemRegistry::addLoginItemWithPath(kMonitor, false));
    EXPECT_TRUE(trace.contains("No login item for " + kMonitor));
    EXPECT_EQ(LoginItemRegistry::indexForLoginItemWithPath(kMonitor), -1);
    EXPECT_FALSE(LoginItemRegistry::removeLoginItemWithPath(kMonitor));
}

} // namespace
