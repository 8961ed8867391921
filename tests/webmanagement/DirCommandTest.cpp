#include "HandlerWorld.h"

#include "HostPaths.h"
#include "TraceCapture.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

QString modeOf(const QString& body, const QString& name) {
    const QRegularExpression entry("<NAME>" + QRegularExpression::escape(name) +
                                   "</NAME><SIZE>\\d+</SIZE><MODE>(\\d+)</MODE>");
    return entry.match(body).captured(1);
}

QStringList shortcutNames(const QString& body) {
    static const QRegularExpression shortcut("<SC>(.*?)</SC>");
    QStringList found;
    for (const QRegularExpressionMatch& match : shortcut.globalMatch(body))
        found.append(match.captured(1));
    return found;
}

// The machine's page: the volumes in name order, then the user's places, each list cut by the
// same range.
TEST(DirCommand, TheMachineListsItsVolumesThenTheUsersPlacesEachByTheRange) {
    HandlerWorld world;
    const QString home = "HD" + HostPaths::homeFolder().mid(world.root().path().size());
    const QString body = world.body("dir", {"/", "1", "3"});
    EXPECT_EQ(HandlerWorld::names(body),
              (QStringList{"HD", "HD2", home + "/Desktop", home, home + "/.local/share/applications"}));
    EXPECT_EQ(shortcutNames(body), (QStringList{"Desktop", HostPaths::userName(), "applications"}));
    EXPECT_EQ(HandlerWorld::names(world.body("dir", {"/", "4", "7"})),
              (QStringList{home + "/Documents", home + "/Videos", home + "/Music", home + "/Pictures"}));
    EXPECT_TRUE(body.startsWith("<FILELIST><FILE><NAME>HD</NAME><SIZE>")) << body.toStdString();
}

// A volume whose name sorts first is still the one that its name leads to.
TEST(DirCommand, AVolumeNamedLikeTheStartUpVolumeWithMoreIsAVolumeOfItsOwn) {
    HandlerWorld world;
    HandlerWorld::writeFile(world.root().path("media/HD2/x/inside"));
    HandlerWorld::writeFile(world.root().path("2/x/wrong"));
    EXPECT_EQ(HandlerWorld::names(world.body("dir", {"HD2/x", "1", "10"})), QStringList{"HD2/x/inside"});
}

TEST(DirCommand, AHiddenNameKeepsItsPlaceInTheRange) {
    HandlerWorld world;
    for (const char* name : {"+a", ".hidden", "b", "c"})
        HandlerWorld::writeFile(world.root().path("media/HD2/") + name);
    EXPECT_EQ(HandlerWorld::names(world.body("dir", {"HD2", "1", "2"})), QStringList{"HD2/%2Ba"});
    EXPECT_EQ(HandlerWorld::names(world.body("dir", {"HD2", "2", "3"})), QStringList{"HD2/b"});
    EXPECT_EQ(HandlerWorld::names(world.body("dir", {"HD2", "3", "9"})), (QStringList{"HD2/b", "HD2/c"}));
    EXPECT_EQ(world.body("dir", {"HD2", "3", "2"}), "<FILELIST></FILELIST>");
}

TEST(DirCommand, TheSameFolderAgainPagesThroughTheListItGaveBefore) {
    HandlerWorld world;
    HandlerWorld::writeFile(world.root().path("media/HD2/a"));
    EXPECT_EQ(HandlerWorld::names(world.body("dir", {"HD2", "1", "10"})), QStringList{"HD2/a"});
    HandlerWorld::writeFile(world.root().path("media/HD2/b"));
    EXPECT_EQ(HandlerWorld::names(world.body("dir", {"HD2", "1", "10"})), QStringList{"HD2/a"});
    EXPECT_FALSE(HandlerWorld::names(world.body("dir", {"HD", "1", "100"})).isEmpty());
    EXPECT_EQ(HandlerWorld::names(world.body("dir", {"HD2", "1", "10"})), (QStringList{"HD2/a", "HD2/b"}));
}

// The permission bits travel as a decimal number behind the kind.
TEST(DirCommand, ModesAreTheKindAndThePermissionBitsInDecimal) {
    HandlerWorld world;
    QDir().mkpath(world.root().path("media/HD2/folder"));
    HandlerWorld::writeFile(world.root().path("media/HD2/file"));
    QFile::setPermissions(world.root().path("media/HD2/folder"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                              QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    QFile::setPermissions(world.root().path("media/HD2/file"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    const QString body = world.body("dir", {"HD2", "1", "10"});
    EXPECT_EQ(modeOf(body, "HD2/folder"), "40493");
    EXPECT_EQ(modeOf(body, "HD2/file"), "00420");
}

// A link in the user's folders to a file the site has no business reading (as a system's secrets
// file) or to a folder: each is listed as the link it is, with the link's own size and mode, and
// never as a folder the site could open.
TEST(DirCommand, ALinkIsListedAsTheLinkItselfNotAsWhatItLeadsTo) {
    HandlerWorld world;
    const QString secret = world.root().path("secret");
    HandlerWorld::writeFile(secret, QByteArray(5000, 's'));
    ASSERT_TRUE(QFile::setPermissions(secret, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    QDir().mkpath(world.root().path("media/HD2/folder"));
    ASSERT_TRUE(QFile::link(secret, world.root().path("media/HD2/shadow")));
    ASSERT_TRUE(QFile::link(world.root().path("media/HD2/folder"), world.root().path("media/HD2/to-folder")));
    TraceCapture trace;

    const QString body = world.body("dir", {"HD2", "1", "10"});
    const QRegularExpression entry("<NAME>HD2/shadow</NAME><SIZE>(\\d+)</SIZE><MODE>(\\d+)</MODE>");
    const QRegularExpressionMatch shadow = entry.match(body);
    ASSERT_TRUE(shadow.hasMatch()) << body.toStdString();
    EXPECT_EQ(shadow.captured(1).toLongLong(), QFile::encodeName(secret).size());
    // A link's permission bits are 0777 on Linux: decimal 511, and no folder's "40".
    EXPECT_EQ(shadow.captured(2), "00511");
    EXPECT_EQ(modeOf(body, "HD2/to-folder"), "00511");
    EXPECT_EQ(modeOf(body, "HD2/folder").left(2), "40");
    EXPECT_TRUE(trace.contains("dir: HD2/shadow is a symbolic link and is sent as the link itself"));
}

// The system's folders at the top of a volume are left out by the text they begin with.
TEST(DirCommand, SystemRootsAreLeftOutAndTheHomesAreNot) {
    HandlerWorld world;
    for (const char* folder : {"usr/lib", "variants", "proc/1", "Docs", "opt"})
        QDir().mkpath(world.root().path(folder));
    const QStringList names = HandlerWorld::names(world.body("dir", {"HD", "1", "100"}));
    for (const char* shown : {"HD/Docs", "HD/home", "HD/opt"})
        EXPECT_TRUE(names.contains(shown)) << shown;
    for (const char* hidden : {"HD/usr", "HD/variants", "HD/proc", "HD/media", "HD/bin"})
        EXPECT_FALSE(names.contains(hidden)) << hidden;
    EXPECT_EQ(world.body("dir", {"HD/usr", "1", "100"}), "<FILELIST></FILELIST>");
}

// The package's programs lie under /usr, a system root whose listing is empty: the site's
// "Applications" leads to the programs the user installed, which it can list and back up.
TEST(DirCommand, TheApplicationsShortcutListsTheUsersProgramsBesideThePackagesPrefix) {
    HandlerWorld world;
    HandlerWorld::writeFile(world.root().path("usr/bin/norvane"));
    HandlerWorld::writeFile(world.root().path("usr/share/applications/norvane.desktop"));
    HandlerWorld::writeFile(world.home(".local/share/applications/editor.desktop"));
    EXPECT_EQ(HostPaths::installPrefix(), world.root().path("usr"));
    const QStringList applications = HandlerWorld::names(world.body("dir", {"/", "3", "3"}));
    ASSERT_EQ(applications.size(), 1);
    const QString shortcut = applications.constLast();
    EXPECT_EQ(HandlerWorld::names(world.body("dir", {shortcut, "1", "10"})),
              QStringList{shortcut + "/editor.desktop"});
    for (const QString& place : HandlerWorld::names(world.body("dir", {"/", "1", "100"})))
        EXPECT_FALSE(place.startsWith("HD/usr")) << place.toStdString();
    EXPECT_EQ(world.body("dir", {"HD/usr", "1", "100"}), "<FILELIST></FILELIST>");
}

TEST(DirCommand, ANameThatIsNotUtf8IsLeftOut) {
    HandlerWorld world;
    HandlerWorld::writeFile(world.root().path("media/HD2/good"));
    const QByteArray bad = QFile::encodeName(world.root().path("media/HD2/")) + "bad\xff";
    const int descriptor = ::open(bad.constData(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(descriptor, 0);
    ::close(descriptor);
    EXPECT_EQ(HandlerWorld::names(world.body("dir", {"HD2", "1", "10"})), QStringList{"HD2/good"});
}

} // namespace
