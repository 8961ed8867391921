/*
 * Drives the uninstall helper against throwaway installs on disk and checks both its textual
 * answers and the tree left behind. A test builds the tree, writes the manifest and calls load
 * before it hands over any request, because what load reads settles which paths are accepted.
 * Commands go to a fake runner, which records them and answers as set, so neither dpkg nor
 * systemctl really runs. The first word of an answer tells the outcome: removed, gone, refused or
 * failed.
 */
#include "UninstallHelper.h"
#include "TempRoot.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Answers as the test says, and keeps every call.
class FakeRunner : public HelperCommandRunner {
public:
    // Each call is kept as one line, the program first and its arguments joined by spaces, so
    // tests can compare whole commands and their order. Nothing on disk is touched, whatever exit
    // code is returned.
    int run(const QString& program, const QStringList& arguments, QString* output) override {
        calls << (QStringList{program} + arguments).join(' ');
        // With owner "norvane" and a last argument of "/r/m" the answer is "norvane: /r/m" and
        // exit code 0; with no owner it is the not-found message and exit code 1.
        if (program == "dpkg-query") {
            *output = owner.isEmpty() ? "dpkg-query: no path found matching pattern"
                                      : owner + ": " + arguments.last();
            return owner.isEmpty() ? 1 : 0;
        }
        if (program == "dpkg") {
            *output = dpkgOutput;
            return dpkgExit;
        }
        // Other programs, systemctl among them, succeed and leave the output as it was.
        return 0;
    }
    // Empty means that no package owns the path asked about.
    QString owner;
    int dpkgExit = 0;
    QString dpkgOutput;
    QStringList calls;
};

// The missing folders are made first, since opening a file for writing does not create them. A
// failed ASSERT_TRUE returns from this function only: the caller goes on, with the failure
// recorded.
void writeFile(const QString& path) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
}

// An install under <root>/usr with its manifest, and a folder outside it.
class Install {
public:
    Install() {
        for (const QString& path : listed())
            writeFile(path);
        writeFile(root.path("outside/file"));
        writeFile(root.path("usr/bin/neighbour"));
        QFile manifest(manifestPath());
        // EXPECT and not ASSERT, because the latter returns from the function and cannot be used
        // in a constructor.
        EXPECT_TRUE(manifest.open(QIODevice::WriteOnly));
        // The manifest names itself last, so it can be requested like the other files. The
        // neighbour and the outside file are not named, which makes them the files that must
        // survive.
        manifest.write((listed().join('\n') + '\n' + manifestPath() + '\n').toUtf8());
        // Closed first, so the text is on disk before a helper loads it. The mode set next leaves
        // only the owner able to write, whatever the umask; load fails on a manifest with mode
        // 0666.
        manifest.close();
        ::chmod(QFile::encodeName(manifestPath()).constData(), 0644);
    }
    QString path(const QString& relative) const { return root.path(relative); }
    QString manifestPath() const { return root.path("usr/share/norvane/install-manifest.txt"); }
    // A program, a file in a nested folder of the install's own, and a systemd user unit, which is
    // the one whose removal also calls systemctl. The manifest is not in this list, so tests that
    // want it add it themselves.
    QStringList listed() const {
        return {root.path("usr/bin/norvane"), root.path("usr/share/norvane/sub/file"),
                root.path("usr/lib/systemd/user/norvane-daemon.service")};
    }
    QSet<QString> snapshot() const {
        QSet<QString> paths;
        // Hidden and System bring in dot files and broken links. Links are listed but not entered,
        // and only paths are collected, so a changed file content would not show in a comparison.
        QDirIterator walk(root.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                          QDirIterator::Subdirectories);
        while (walk.hasNext())
            paths.insert(walk.next());
        return paths;
    }

    TempRoot root;
};

} // namespace

// Several of these requests lead to the listed program by another spelling, such as
// "usr/bin/./norvane". They are refused all the same: a request must match the listed path as
// written, not merely reach the same file.
TEST(UninstallHelper, RefusesEveryRequestThatIsNotAListedPathAndRemovesNothing) {
    struct Case {
        const char* name;
        QString request;
        bool linkTheFolder = false;
    };
    // Serves only to build the paths in the table; each case then works on an install of its own.
    Install install;
    const Case cases[] = {
        {"empty", ""},
        {"relative", "usr/bin/norvane"},
        {"root folder", "/"},
        {"not listed", install.path("usr/bin/neighbour")},
        {"listed folder's neighbour", install.path("outside/file")},
        {"dot-dot", install.path("usr/bin/../bin/norvane")},
        {"dot", install.path("usr/bin/./norvane")},
        {"double slash", install.path("usr/bin//norvane")},
        {"link on the way", install.path("usr/share/norvane/sub/file"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Install fresh;
        // Moves the request from the first install's root to this one's: "/a/usr/bin//norvane"
        // becomes "/b/usr/bin//norvane". Without this the request would be refused merely for
        // naming another tree. Requests that do not hold the root, such as "/", stay as they are.
        const QString request = QString(c.request).replace(install.root.path(), fresh.root.path());
        if (c.linkTheFolder) {
            // The folder is swapped for a link that leads out of the install, to a file of the
            // same name.
            ASSERT_TRUE(QDir(fresh.path("usr/share/norvane/sub")).removeRecursively());
            ASSERT_TRUE(QFile::link(fresh.path("outside"), fresh.path("usr/share/norvane/sub")));
        }
        FakeRunner runner;
        UninstallHelper helper(fresh.manifestPath(), fresh.path("usr"), runner);
        QString error;
        // The load has to succeed, so that the refusal below comes from the request and not from
        // an unusable manifest.
        ASSERT_TRUE(helper.load(&error)) << qPrintable(error);
        // Taken after the folder was swapped for a link, so that the swap does not count as a
        // change.
        const QSet<QString> before = fresh.snapshot();
        EXPECT_TRUE(helper.handle(request).startsWith("refused ")) << qPrintable(request);
        EXPECT_EQ(fresh.snapshot(), before);
        EXPECT_TRUE(QFileInfo::exists(fresh.path("outside/file")));
        // Only systemctl is looked for, because load has already put its dpkg-query call in the
        // list.
        EXPECT_FALSE(runner.calls.join(";").contains("systemctl"));
    }
}

TEST(UninstallHelper, RemovesListedFilesWithoutFollowingLinksAndThenTheInstallsEmptyFolder) {
    Install install;
    // The listed program was replaced by a link to a file outside: the link goes, the file stays.
    ASSERT_TRUE(QFile::remove(install.path("usr/bin/norvane")));
    ASSERT_TRUE(QFile::link(install.path("outside/file"), install.path("usr/bin/norvane")));
    FakeRunner runner;
    UninstallHelper helper(install.manifestPath(), install.path("usr"), runner);
    QString error;
    ASSERT_TRUE(helper.load(&error)) << qPrintable(error);

    const QString unit = install.path("usr/lib/systemd/user/norvane-daemon.service");
    EXPECT_EQ(helper.handle(install.path("usr/bin/norvane")), "removed " + install.path("usr/bin/norvane"));
    EXPECT_EQ(helper.handle(unit), "removed " + unit);
    // Two lines for two removals: the query made by load, and the disabling of the unit, which is
    // named by its file name alone. Removing the program added no command.
    EXPECT_EQ(runner.calls, (QStringList{"dpkg-query -S " + install.manifestPath(),
                                         "systemctl --global disable norvane-daemon.service"}));
    EXPECT_EQ(helper.handle(install.path("usr/share/norvane/sub/file")),
              "removed " + install.path("usr/share/norvane/sub/file"));
    // The manifest still lies in this folder, so the folder cannot go before the request that
    // follows.
    EXPECT_TRUE(QFileInfo::exists(install.path("usr/share/norvane")));
    // The manifest goes last. The repeated request is still known as a listed path although the
    // file is gone, so the helper answers from what load read and not from the disk.
    EXPECT_EQ(helper.handle(install.manifestPath()), "removed " + install.manifestPath());
    // Asked again, or for a file already gone: no error.
    EXPECT_EQ(helper.handle(install.manifestPath()), "gone " + install.manifestPath());

    EXPECT_TRUE(QFileInfo::exists(install.path("outside/file")));
    EXPECT_TRUE(QFileInfo::exists(install.path("usr/bin/neighbour")));
    EXPECT_FALSE(QFileInfo::exists(install.path("usr/share/norvane")));
    // The folders the install shares with the system stay, even empty.
    EXPECT_TRUE(QFileInfo(install.path("usr/lib/systemd/user")).isDir());
}

TEST(UninstallHelper, AManifestOthersMayChangeIsNotTrusted) {
    Install install;
    ::chmod(QFile::encodeName(install.manifestPath()).constData(), 0666);
    FakeRunner runner;
    UninstallHelper helper(install.manifestPath(), install.path("usr"), runner);
    QString error;
    EXPECT_FALSE(helper.load(&error));
    EXPECT_TRUE(error.contains("alone")) << qPrintable(error);

    // A manifest that does not exist fails the load too. Only the result is checked, as the error
    // text may still be the one from the first helper.
    UninstallHelper missing(install.path("nowhere/install-manifest.txt"), install.path("usr"), runner);
    EXPECT_FALSE(missing.load(&error));
}

// dpkg keeps its own records of the package's files: removing them by hand would leave those
// records false, so a package's install is removed by dpkg, and only once.
TEST(UninstallHelper, APackagesManifestIsRemovedByDpkgOnly) {
    struct Case {
        const char* name;
        int dpkgExit;
        const char* firstAnswer;
    };
    // The fake dpkg deletes nothing, so the files are still there even when it exits with 0. The
    // answer must then be "failed " as well: the exit code alone does not count as a removal.
    const Case cases[] = {
        {"removed", 0, "failed "},
        {"dpkg busy", 2, "failed "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Install install;
        FakeRunner runner;
        runner.owner = "norvane";
        runner.dpkgExit = c.dpkgExit;
        runner.dpkgOutput = c.dpkgExit ? "dpkg: error: dpkg frontend lock was locked by another process" : "";
        UninstallHelper helper(install.manifestPath(), install.path("usr"), runner);
        QString error;
        ASSERT_TRUE(helper.load(&error)) << qPrintable(error);
        // The name is the part before the colon in the query's answer, and it is known once load
        // has returned.
        EXPECT_EQ(helper.package(), "norvane");
        const QSet<QString> before = install.snapshot();
        for (const QString& path : install.listed())
            EXPECT_TRUE(helper.handle(path).startsWith(c.firstAnswer)) << qPrintable(path);
        // Three requests were handled, yet dpkg was asked to remove the package once; the later
        // requests do not start it again.
        EXPECT_EQ(runner.calls,
                  (QStringList{"dpkg-query -S " + install.manifestPath(), "dpkg --remove norvane"}));
        // After a failed dpkg run the helper does not fall back to deleting the files itself.
        EXPECT_EQ(install.snapshot(), before);
    }
}

// Lines the install never writes name nothing the helper removes: a file outside the install's
// prefix, a way out with "..", a line longer than any path. A listed link is removed itself, and
// what it leads to stays.
TEST(UninstallHelper, AManifestsLinesOutsideTheInstallNameNothingToRemove) {
    Install install;
    ASSERT_TRUE(QFile::link(install.path("outside/file"), install.path("usr/share/norvane/link")));
    // The name of 10000 characters is beyond what Linux takes, 255 bytes for a name and 4096 for a
    // path, so no such file can exist.
    const QString longLine = install.path("usr/share/norvane/") + QString(10000, 'a');
    // Worked out as text, the last path drops "link", "norvane" and "share" and ends at
    // "usr/outside/file", which is inside the prefix. It must be refused even so, which means that
    // ending up below the prefix is not enough.
    const QStringList bad = {install.path("outside/file"), install.path("usr/../outside/file"), longLine,
                             install.path("usr/share/norvane/link/../../../outside/file")};
    // Appending keeps the valid lines and the mode that the constructor set.
    QFile manifest(install.manifestPath());
    ASSERT_TRUE(manifest.open(QIODevice::Append));
    // The valid link comes after the bad lines, so its removal below shows that reading goes on
    // past them.
    manifest.write((bad.join('\n') + '\n' + install.path("usr/share/norvane/link") + '\n').toUtf8());
    manifest.close();
    FakeRunner runner;
    UninstallHelper helper(install.manifestPath(), install.path("usr"), runner);
    QString error;
    // Bad lines do not fail the load; they only name nothing that can be removed.
    ASSERT_TRUE(helper.load(&error)) << qPrintable(error);

    for (const QString& request : bad)
        EXPECT_TRUE(helper.handle(request).startsWith("refused ")) << qPrintable(request.left(200));
    EXPECT_EQ(helper.handle(install.path("usr/share/norvane/link")),
              "removed " + install.path("usr/share/norvane/link"));
    EXPECT_TRUE(QFileInfo::exists(install.path("outside/file")));
}

// A tree unpacked below a scratch folder keeps the installed system's paths in its manifest: the
// helper acts on that tree alone, disables its unit there, and asks no dpkg, whose records are of
// the machine's own root.
TEST(UninstallHelper, ATreeBelowAnotherFolderIsActedOnThere) {
    TempRoot root;
    const QString tree = root.path("tree");
    // The manifest has to stay last: its path is taken with last() below, and the requests follow
    // this order, so it is also removed last.
    const QStringList installed = {"/usr/bin/norvane", "/usr/lib/systemd/user/norvane-daemon.service",
                                   "/etc/xdg/autostart/norvane-monitor.desktop",
                                   "/usr/share/norvane/install-manifest.txt"};
    for (const QString& path : installed)
        writeFile(tree + path);
    const QString manifestPath = tree + installed.last();
    QFile manifest(manifestPath);
    // Opening for writing only empties the file, which drops the "x" that writeFile put there.
    ASSERT_TRUE(manifest.open(QIODevice::WriteOnly));
    manifest.write((installed.join('\n') + '\n').toUtf8());
    manifest.close();
    ::chmod(QFile::encodeName(manifestPath).constData(), 0644);
    FakeRunner runner;
    // Set so that a query would find an owner: the empty package name below then shows that none
    // was made.
    runner.owner = "norvane";
    UninstallHelper helper(manifestPath, tree + "/usr", runner);
    QString error;
    ASSERT_TRUE(helper.load(&error)) << qPrintable(error);
    EXPECT_EQ(helper.package(), "");

    EXPECT_TRUE(helper.handle("/usr/bin/norvane").startsWith("refused ")) << "the machine's own path";
    // Requests carry the tree in front, so the listed "/usr/bin/norvane" is asked for as
    // "<tree>/usr/bin/norvane". The autostart entry is removed too, although it lies under "etc"
    // and not under the prefix.
    for (const QString& path : installed)
        EXPECT_EQ(helper.handle(tree + path), "removed " + tree + path);
    // This is the complete list: one systemctl call pointed at the tree with --root, and no
    // dpkg-query.
    EXPECT_EQ(runner.calls,
              QStringList{"systemctl --root=" + tree + " --global disable norvane-daemon.service"});
}

TEST(UninstallHelper, AManifestInAFolderOthersMayChangeIsNotTrusted) {
    Install install;
    // This folder is one level above the manifest's own. Whoever may write in it could rename
    // "norvane" and put another folder in its place, so checking the manifest and its direct
    // folder would not be enough.
    ASSERT_TRUE(QFile::setPermissions(install.path("usr/share"), QFile::ReadOwner | QFile::WriteOwner |
                                                                     QFile::ExeOwner | QFile::ReadOther |
                                                                     QFile::WriteOther | QFile::ExeOther));
    FakeRunner runner;
    UninstallHelper helper(install.manifestPath(), install.path("usr"), runner);
    QString error;
    EXPECT_FALSE(helper.load(&error));
    EXPECT_TRUE(error.contains("others may change: " + install.path("usr/share"))) << qPrintable(error);
    // The load fails before dpkg is asked about the manifest.
    EXPECT_TRUE(runner.calls.isEmpty());
}

// The manifest names the folders the install made ("<folder>/"): each goes once the install's files
// in it are gone and nothing else is left in it. A folder that was there before the install (not
// named), the prefix, a folder outside the prefix and a made folder that still holds another file
// stay.
TEST(UninstallHelper, FoldersTheInstallMadeGoOnceEmptyAndNoOthers) {
    // All paths are relative to the install's root. The made folders are written to the manifest,
    // the others' files are created beside the install, and the last two lists are checked after
    // the whole removal.
    struct Case {
        const char* name;
        QStringList madeFolders;
        QStringList othersFiles;
        QStringList gone;
        QStringList kept;
    };
    const QStringList lib = {"usr/lib", "usr/lib/systemd", "usr/lib/systemd/user"};
    // In the first case "usr/bin" ends up empty but is not named, so it stays, while "usr/share"
    // is named but still holds a file. "usr/share/norvane" goes in both cases without being named,
    // as the install's own folder. The prefix "usr" stays even where it is named and everything
    // below it is gone.
    const Case cases[] = {
        {"bin was there before and share holds another file",
         lib + QStringList{"usr/share", "usr", "outside"},
         {"usr/share/applications/other.desktop"},
         lib + QStringList{"usr/share/norvane"},
         {"usr/bin", "usr/share", "usr/share/applications/other.desktop", "usr", "outside/file"}},
        {"the install made every folder of the prefix",
         lib + QStringList{"usr/bin", "usr/share", "usr"},
         {},
         lib + QStringList{"usr/bin", "usr/share"},
         {"usr"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Install install;
        // This file would keep "usr/bin" from becoming empty, and the second case expects that
        // folder to go.
        ASSERT_TRUE(QFile::remove(install.path("usr/bin/neighbour")));
        for (const QString& file : c.othersFiles)
            writeFile(install.path(file));
        QStringList lines = install.listed();
        // The closing slash is what marks a line as a folder: "usr/lib" is written as
        // "<root>/usr/lib/".
        for (const QString& folder : c.madeFolders)
            lines << install.path(folder) + "/";
        lines << install.manifestPath();
        QFile manifest(install.manifestPath());
        // Rewriting the existing file replaces its lines but keeps its mode of 0644, so no new
        // chmod is needed before load.
        ASSERT_TRUE(manifest.open(QIODevice::WriteOnly));
        manifest.write((lines.join('\n') + '\n').toUtf8());
        manifest.close();
        FakeRunner runner;
        UninstallHelper helper(install.manifestPath(), install.path("usr"), runner);
        QString error;
        ASSERT_TRUE(helper.load(&error)) << qPrintable(error);

        // Only files are requested. The folders go as a consequence of these requests, which is
        // why they are checked after the loop has ended.
        for (const QString& path : install.listed() + QStringList{install.manifestPath()})
            EXPECT_EQ(helper.handle(path), "removed " + path);
        for (const QString& folder : c.gone)
            EXPECT_FALSE(QFileInfo::exists(install.path(folder))) << qPrintable(folder);
        for (const QString& path : c.kept)
            EXPECT_TRUE(QFileInfo::exists(install.path(path))) << qPrintable(path);
    }
}
