#include "FileListWalk.h"
#include "SystemFolders.h"
#include "TempRoot.h"
#include "TraceCapture.h"
#include "tessaryExtension.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// Takes every file into the lists and keeps the paths listed.
class ListingDelegate : public FileListWalk::Delegate {
public:
    FileListWalk::RunState runState(bool) override { return {}; }
    bool excludes(const QString&) override { return false; }
    bool excludesFolderItself(const QString&) override { return false; }
    void excluded(const QString&) override {}
    void unreadableFolder(const QString&) override {}
    void unlistablePath(const QString&) override {}
    void linkLeftOut(const QString&) override {}
    void specialFileLeftOut(const QString&) override {}
    void enumerationDone() override {}
    void listWritten(const QString& path, int, bool, int, bool) override {
        listed += tessaryExtension::loadStringFromFile(path).split('\n', Qt::SkipEmptyParts);
    }
    void listNotWritten(int) override {}

    QStringList listed;
};

void makeFile(const QString& path) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write("data");
}

// A mount table line of the form of /proc/self/mountinfo.
QString mountLine(int id, const QString& mountPoint, const QString& type) {
    QString escaped = mountPoint;
    escaped.replace(' ', "\\040");
    return QString("%1 1 0:%1 / %2 rw,relatime shared:%1 - %3 none rw\n").arg(id).arg(escaped, type);
}

} // namespace

// The kernel's trees and the virtual file systems mounted anywhere are not walked, at the top of
// the backup set or inside it; a file system of real files (tmpfs, a disk) is.
TEST(SystemFoldersWalk, NeitherTheKernelsTreesNorVirtualMountsAreWalked) {
    struct Case {
        const char* folder;
        const char* mountType; // nullptr: not a mount point of its own
        bool walked;
    };
    const Case cases[] = {
        {"proc", nullptr, false},
        {"sys", nullptr, false},
        {"dev", nullptr, false},
        {"run", nullptr, false},
        {"home/ann/proc", nullptr, true},
        {"home/ann/kernel", "proc", false},
        {"home/ann/control groups", "cgroup2", false},
        {"home/ann/devices", "devtmpfs", false},
        {"home/ann/portal", "fuse.portal", false},
        {"home/ann/scratch", "tmpfs", true},
        {"home/ann/disk", "ext4", true},
    };
    TempRoot root;
    QString table = mountLine(20, "/", "ext4");
    QStringList topLevel;
    int id = 21;
    for (const Case& c : cases) {
        makeFile(root.path(QString(c.folder) + "/inside/file.txt"));
        if (c.mountType)
            table += mountLine(id++, root.path(c.folder), c.mountType);
        if (!QString(c.folder).startsWith("home/"))
            topLevel << root.path(c.folder);
    }
    topLevel << root.path("home");

    TraceCapture trace;
    ListingDelegate delegate;
    FileListWalk walk(delegate, root.path("lists/list%d.txt"), SystemFolders::fromMountTable(table));
    EXPECT_EQ(walk.walk(topLevel), FileListWalk::Outcome::Completed);
    for (const Case& c : cases) {
        const QString file = root.path(QString(c.folder) + "/inside/file.txt");
        EXPECT_EQ(delegate.listed.contains(file), c.walked) << c.folder;
        if (!c.walked) {
            EXPECT_TRUE(trace.contains("A system folder is not walked: " + root.path(c.folder))) << c.folder;
        }
    }
}
