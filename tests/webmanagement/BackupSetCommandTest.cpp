/*
 * Sends GET_BACKUPSET and SET_BACKUPSET through a HandlerWorld and checks the answer together with
 * what is left on disk: the stored set, the check states and their file modes. A path has two
 * spellings here, the site's, which starts with a volume name such as HD or HD2, and the local one
 * below the world's root. The check state rules are tested by calling WMBackupSet directly, and
 * the notifications over a private session bus.
 */
#include "HandlerWorld.h"

#include "BackupSetFile.h"
#include "CWUtility.h"
#include "DistributedNotificationCenter.h"
#include "HostPaths.h"
#include "PrivateBus.h"
#include "PropertyList.h"
#include "TestTime.h"
#include "TraceCapture.h"
#include "WMBackupSet.h"

#include <QDBusConnection>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

#include <sys/stat.h>

namespace {

// The mask drops the file type and keeps the permission and special bits, so a plain private file
// gives 0600. The structure starts zeroed, so a missing file gives 0 and fails the comparison.
mode_t modeOf(const QString& path) {
    struct stat status {};
    ::stat(QFile::encodeName(path).constData(), &status);
    return status.st_mode & 07777;
}

// The path on the start-up volume as the site names it.
QString onBoot(const HandlerWorld& world, const QString& path) {
    // The path must begin with the world's root, whose length is cut off. With a root of /tmp/r,
    // /tmp/r/a becomes "HD/a" and the root itself becomes "HD".
    return "HD" + path.mid(world.root().path().size());
}

TEST(BackupSetCommand, TheSetIsSentAsTheSitesPathsOfItsVolumes) {
    HandlerWorld world;
    const QString docs = world.home("Docs x");
    // Five paths are stored but four names come back, because the last lies on no volume. The
    // media/HD2/y below the home folder only looks like the second volume and must come back under
    // HD.
    const QStringList stored = {docs, world.root().path("media/HD2/photos"), world.root().path(),
                                world.home("media/HD2/y"), "/outside/any/volume"};
    ASSERT_TRUE(
        PropertyList::write(world.accountFile("BackupsetPath"), QVariantList(stored.begin(), stored.end())));
    EXPECT_EQ(HandlerWorld::names(world.body("GET_BACKUPSET")),
              (QStringList{CWUtility::escaped(onBoot(world, docs)), "HD2/photos", "HD",
                           onBoot(world, world.home("media/HD2/y"))}));
    EXPECT_TRUE(world.body("GET_BACKUPSET").contains("<MODE>40777</MODE></FILE>"));
}

TEST(BackupSetCommand, AMissingSetIsAnEmptyList) {
    HandlerWorld world;
    EXPECT_EQ(world.body("GET_BACKUPSET"), "<BACKUPSET></BACKUPSET>");
}

// "HD2/x" is on the volume HD2, however much its name begins like the start-up volume's.
TEST(BackupSetCommand, TheSitesPathsBecomeTheVolumesPathsInAPrivateFile) {
    HandlerWorld world;
    const QString docs = onBoot(world, world.home("Docs x"));
    EXPECT_EQ(world.body("SET_BACKUPSET", {"HD2/x", CWUtility::escaped(docs), "HD"}),
              "<SET_BACKUPSET>SUCCESS</SET_BACKUPSET>");
    const QString file = world.accountFile("BackupsetPath");
    // The expected list goes through sortedPaths too, so the order in which the request names its
    // items does not matter.
    EXPECT_EQ(BackupSetFile(file).read(),
              BackupSetFile::sortedPaths(
                  {world.root().path("media/HD2/x"), world.home("Docs x"), world.root().path()}));
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(HandlerWorld::names(world.body("GET_BACKUPSET")).size(), 3);
}

// A backup leaves links out, so the set cannot hold one: a request naming a link, or an item
// reached through one, changes nothing, is answered FAILED, and the trace log says which link.
TEST(BackupSetCommand, ALinkOrAnItemBehindOneChangesNothingAndSaysWhy) {
    // The link is the one the trace must name, which need not be the item asked for: for
    // "HD2/to-folder/inside" it is the folder's link, to-folder.
    struct Case {
        const char* name;
        QString parameter;
        QString link;
    };
    const Case cases[] = {
        {"a link to a system file", "HD2/shadow", "media/HD2/shadow"},
        {"a link to a folder", "HD2/to-folder", "media/HD2/to-folder"},
        {"an item behind a link", "HD2/to-folder/inside", "media/HD2/to-folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HandlerWorld world;
        HandlerWorld::writeFile(world.root().path("secret"));
        HandlerWorld::writeFile(world.root().path("media/HD2/folder/inside"));
        ASSERT_TRUE(QFile::link(world.root().path("secret"), world.root().path("media/HD2/shadow")));
        ASSERT_TRUE(
            QFile::link(world.root().path("media/HD2/folder"), world.root().path("media/HD2/to-folder")));
        ASSERT_TRUE(PropertyList::write(world.accountFile("BackupsetPath"),
                                        QVariantList{world.root().path("media/HD2/folder")}));
        // Taken after the links and the stored set are in place, so it covers them as well and
        // must match exactly after the request.
        const QMap<QString, QByteArray> before = world.snapshot();
        TraceCapture trace;

        // HD2/folder is a real folder and acceptable alone. Sending it along shows that one bad
        // item fails the whole request instead of just being left out.
        EXPECT_EQ(world.body("SET_BACKUPSET", {"HD2/folder", c.parameter}),
                  "<SET_BACKUPSET>FAILED</SET_BACKUPSET>");
        EXPECT_EQ(world.snapshot(), before);
        EXPECT_TRUE(trace.contains("the symbolic link " + world.root().path(c.link) +
                                   "; a backup leaves links out, so nothing is changed"))
            << qPrintable(trace.lines().join("\n"));
    }
}

// The fields before and newSet go into the update; after and setAfter are what it must leave. A
// state is a string: "1" for chosen, "0" for not chosen and "-1" for a folder that is partly
// chosen.
struct CheckStateCase {
    const char* name;
    QVariantMap before;
    QStringList newSet;
    QVariantMap after;
    QStringList setAfter;
};

// The paths of a case lie in the root.
QVariantMap inRoot(const HandlerWorld& world, const QVariantMap& states) {
    QVariantMap placed;
    for (auto entry = states.cbegin(); entry != states.cend(); ++entry)
        placed.insert(world.root().path() + entry.key(), entry.value());
    return placed;
}

// The states of the folders above the root are not compared.
QVariantMap withinRoot(const HandlerWorld& world, const QVariantMap& states) {
    // The slash in the prefix matters: it leaves out the root's own entry and any neighbour whose
    // name merely begins like the root's.
    QVariantMap within;
    for (auto entry = states.cbegin(); entry != states.cend(); ++entry)
        if (entry.key().startsWith(world.root().path() + "/"))
            within.insert(entry.key(), entry.value());
    return within;
}

QStringList inRoot(const HandlerWorld& world, const QStringList& paths) {
    QStringList placed;
    for (const QString& path : paths)
        placed << world.root().path() + path;
    return placed;
}

TEST(BackupSetCommand, TheCheckStatesFollowTheNewSet) {
    HandlerWorld world;
    // The fourth case needs this file on disk, as its states before name only k1 and k2 and say
    // nothing of g.
    HandlerWorld::writeFile(world.root().path("f/g"));
    // In the fourth case /f and /f/g are asked for while k1 and k2, chosen before, are not. So /f
    // turns to "-1" and leaves the set, k1 and k2 turn to "0", and only /f/g stays. In the third
    // case no item is dropped, so /a stays beside /a/b.
    const QList<CheckStateCase> cases = {
        {"a dropped item leaves its folder partly chosen while another stays chosen",
         {{"/a", "-1"}, {"/a/b", "1"}, {"/a/c", "0"}},
         {"/a/c"},
         {{"/a", "-1"}, {"/a/b", "0"}, {"/a/c", "1"}},
         {"/a/c"}},
        {"the last dropped item leaves its folder not chosen",
         {{"/a", "-1"}, {"/a/b", "1"}},
         {"/d"},
         {{"/a", "0"}, {"/a/b", "0"}, {"/d", "1"}},
         {"/d"}},
        {"an item inside a chosen folder is chosen",
         {},
         {"/a", "/a/b"},
         {{"/a", "1"}, {"/a/b", "1"}},
         {"/a", "/a/b"}},
        {"a folder whose chosen item is on disk leaves the set when another of its items is dropped",
         {{"/f/k1", "1"}, {"/f/k2", "1"}},
         {"/f", "/f/g"},
         {{"/f", "-1"}, {"/f/g", "1"}, {"/f/k1", "0"}, {"/f/k2", "0"}},
         {"/f/g"}},
        {"what a folder that stays chosen holds stays chosen when the set grows",
         {{"/a", "1"}, {"/a/b", "1"}, {"/a/c", "1"}},
         {"/a", "/d"},
         {{"/a", "1"}, {"/a/b", "1"}, {"/a/c", "1"}, {"/d", "1"}},
         {"/a", "/d"}},
        {"a partly chosen folder chosen whole has all it holds chosen",
         {{"/a", "-1"}, {"/a/b", "1"}, {"/a/c", "0"}, {"/a/c/e", "0"}},
         {"/a"},
         {{"/a", "1"}, {"/a/b", "1"}, {"/a/c", "1"}, {"/a/c/e", "1"}},
         {"/a"}},
    };
    for (const CheckStateCase& test : cases) {
        QVariantMap states = inRoot(world, test.before);
        QStringList newSet = inRoot(world, test.newSet);
        // Both arguments are changed in place: the states are brought up to date and the set may
        // lose a folder that is now only partly chosen. That is why each case works on its own
        // copies.
        WMBackupSet::updateCheckListFileOfNewBackupSet(states, newSet);
        EXPECT_EQ(withinRoot(world, states), inRoot(world, test.after)) << test.name;
        EXPECT_EQ(newSet, inRoot(world, test.setAfter)) << test.name;
    }
}

TEST(BackupSetCommand, TheCheckStateFileIsChangedOnlyWhenThere) {
    HandlerWorld world;
    const QString checkStates = world.accountFile("NodeChecklistPath");
    EXPECT_EQ(world.body("SET_BACKUPSET", {"HD2/x"}), "<SET_BACKUPSET>SUCCESS</SET_BACKUPSET>");
    EXPECT_FALSE(QFileInfo::exists(checkStates));
    // With the file present, the next request must update it: x was "1" and is not in the new set,
    // so it becomes "0", while y gets a new entry with "1".
    ASSERT_TRUE(PropertyList::write(checkStates, QVariantMap{{world.root().path("media/HD2/x"), "1"}}));
    EXPECT_EQ(world.body("SET_BACKUPSET", {"HD2/y"}), "<SET_BACKUPSET>SUCCESS</SET_BACKUPSET>");
    const QVariantMap states = PropertyList::readDictionary(checkStates);
    EXPECT_EQ(states.value(world.root().path("media/HD2/x")), "0");
    EXPECT_EQ(states.value(world.root().path("media/HD2/y")), "1");
    EXPECT_EQ(modeOf(checkStates), 0600u);
}

// The application reads the set again on the notification, also when the set could not be
// written, so that it never shows a set that is not the stored one.
TEST(BackupSetCommand, TheApplicationIsToldAfterEveryChangeAlsoAFailedOne) {
    if (QStandardPaths::findExecutable("dbus-daemon").isEmpty())
        GTEST_SKIP() << "dbus-daemon is not installed";
    HandlerWorld world;
    PrivateBus bus(world.root(), PrivateBus::Kind::Session);
    ASSERT_FALSE(bus.address().isEmpty());
    // Set before the first request, so that the handler's notifications go to this bus. The checks
    // from here on are EXPECTs, which let the test run on to the unset at the end; an ASSERT could
    // leave the variable pointing at a bus that is gone.
    qputenv(bus.environmentVariable(), bus.address().toUtf8());
    DistributedNotificationCenter listener(QDBusConnection::connectToBus(bus.address(), "listener"));
    QStringList heard;
    QObject receiver;
    // The observer has to be in place before the first request, as the bus does not keep signals
    // for those who start listening later.
    listener.addObserver(&receiver, "org.norvane.WebManagement.BackupSetChanged",
                         [&heard](const QString& object) { heard << object; });

    EXPECT_EQ(world.body("SET_BACKUPSET", {"HD2/x"}), "<SET_BACKUPSET>SUCCESS</SET_BACKUPSET>");
    // The wait also runs the event loop that delivers the notification. The list is never cleared,
    // so the expected size grows by one with each request, to 3 at the end.
    EXPECT_TRUE(QTest::qWaitFor([&] { return heard.size() == 1; }, TestTime::scaled(20000)));
    // A folder where the file belongs cannot be replaced by it.
    const QString file = world.accountFile("BackupsetPath");
    // The first request left a file at this path, and mkpath cannot make a folder where a file
    // stands, so the file goes first.
    QFile::remove(file);
    QDir().mkpath(file + "/in-the-way");
    EXPECT_EQ(world.body("SET_BACKUPSET", {"HD2/y"}), "<SET_BACKUPSET>FAILED</SET_BACKUPSET>");
    EXPECT_TRUE(QTest::qWaitFor([&] { return heard.size() == 2; }, TestTime::scaled(20000)));
    EXPECT_EQ(world.body("SET_BACKUPSET", {"HD/../etc"}), "<SET_BACKUPSET>FAILED</SET_BACKUPSET>");
    EXPECT_TRUE(QTest::qWaitFor([&] { return heard.size() == 3; }, TestTime::scaled(20000)));
    qunsetenv(bus.environmentVariable());
}

} // namespace
