// The package installed, installed again, removed, installed once more and purged in a scratch
// root, as dpkg does it for another tree: the maintainer scripts run outside a chroot with
// DPKG_ROOT naming the tree, so they change its units and never the host's. Every user's data in
// the tree's homes stays as it was throughout.

#include "PackagingTools.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

const QString kEnableLink =
    QStringLiteral("etc/systemd/user/graphical-session.target.wants/norvane-daemon.service");
const QString kAgentEnableLink =
    QStringLiteral("etc/systemd/user/graphical-session.target.wants/norvane-webmanagement.service");

// Every entry below a folder with the target of each link, to tell that nothing in it changed.
QStringList entriesWithTargets(const QString& folder) {
    QStringList entries;
    QDirIterator iterator(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                          QDirIterator::Subdirectories);
    while (iterator.hasNext()) {
        const QString path = iterator.next();
        entries.append(path + " -> " + iterator.fileInfo().symLinkTarget());
    }
    entries.sort();
    return entries;
}

class ScratchRoot : public testing::Test {
protected:
    void SetUp() override {
        if (::getuid() != 0 && QStandardPaths::findExecutable("fakeroot").isEmpty())
            GTEST_SKIP() << "dpkg installs into a tree only as root or under fakeroot";
        package = packageFile();
        ASSERT_FALSE(package.isEmpty()) << "the step Packaging.BuildPackage makes the package";
        ASSERT_TRUE(scratch.isValid());
        root = scratch.filePath("root ø");
        for (const char* folder : {"var/lib/dpkg/info", "var/lib/dpkg/updates", "var/log"})
            ASSERT_TRUE(QDir().mkpath(root + "/" + folder));
        for (const char* file : {"var/lib/dpkg/status", "var/lib/dpkg/available"}) {
            QFile empty(root + "/" + file);
            ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
        }
        hostUnits = entriesWithTargets("/etc/systemd/user");
    }
    void TearDown() override {
        if (!root.isEmpty()) {
            EXPECT_EQ(entriesWithTargets("/etc/systemd/user"), hostUnits) << "the host's units changed";
        }
    }

    ToolRun dpkg(const QStringList& action) const {
        QStringList arguments{"--root=" + root, "--log=" + root + "/var/log/dpkg.log", "--force-depends",
                              "--force-script-chrootless"};
        arguments += action;
        // dpkg looks for ldconfig and start-stop-daemon on the PATH, which a user's PATH may lack.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("PATH", environment.value("PATH") + ":/usr/sbin:/sbin");
        if (::getuid() == 0)
            return runTool("dpkg", arguments, environment);
        arguments.prepend("dpkg");
        return runTool("fakeroot", arguments, environment);
    }

    // The package's files and the enable link in the tree, without dpkg's own records.
    QStringList installedFiles() const {
        QStringList files;
        for (const QString& file : filesBelow(root))
            if (!file.startsWith("var/") && !file.startsWith("home/"))
                files.append(file);
        return files;
    }
    QStringList expectedWithLink() const {
        QStringList files = expectedFiles(packageLayout());
        files.append(kEnableLink);
        files.append(kAgentEnableLink);
        files.sort();
        return files;
    }
    // Each enable link leads to the installed unit of the tree.
    bool linkLeadsToTheUnit() const {
        for (const QString& link : {kEnableLink, kAgentEnableLink}) {
            const QString target = QFileInfo(root + "/" + link).symLinkTarget();
            if (target != "/usr/lib/systemd/user/" + QFileInfo(link).fileName() ||
                !QFileInfo::exists(root + target))
                return false;
        }
        return true;
    }

    void writeUserData(const QString& relative, const QByteArray& contents) {
        const QString path = root + "/home/alice/" + relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
        userData.insert(relative, contents);
    }
    void expectUserDataKept() const {
        for (auto data = userData.cbegin(); data != userData.cend(); ++data) {
            QFile file(root + "/home/alice/" + data.key());
            EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << data.key().toStdString();
            EXPECT_EQ(file.readAll(), data.value()) << data.key().toStdString();
        }
    }

    QString package;
    QTemporaryDir scratch;
    QString root;
    QStringList hostUnits;
    QMap<QString, QByteArray> userData;
};

TEST_F(ScratchRoot, InstallEnablesTheUnitOnceAndRemovalTakesTheLinkAndFilesAway) {
    writeUserData(".local/share/norvane/Scheduler/SchedulerState.txt", "0");
    writeUserData(".config/autostart/norvane-monitor.desktop",
                  "[Desktop Entry]\nType=Application\nName=norvane-monitor\nExec=/usr/bin/norvane-monitor\n");

    for (int install = 1; install <= 2; ++install) {
        SCOPED_TRACE(install == 1 ? "first install" : "installed again over itself");
        const ToolRun run = dpkg({"-i", package});
        ASSERT_TRUE(run.succeeded()) << run.report();
        EXPECT_EQ(listDifference(expectedWithLink(), installedFiles()), "");
        EXPECT_TRUE(linkLeadsToTheUnit());
    }

    const ToolRun removal = dpkg({"-r", QStringLiteral(NORVANE_PACKAGE_NAME)});
    ASSERT_TRUE(removal.succeeded()) << removal.report();
    // The autostart entry is a configuration file, kept until a purge; its TryExec starts nothing.
    EXPECT_EQ(installedFiles(), QStringList{"etc/xdg/autostart/norvane-monitor.desktop"});
    expectUserDataKept();

    const ToolRun reinstall = dpkg({"-i", package});
    ASSERT_TRUE(reinstall.succeeded()) << reinstall.report();
    EXPECT_EQ(listDifference(expectedWithLink(), installedFiles()), "");
    EXPECT_TRUE(linkLeadsToTheUnit());

    const ToolRun purge = dpkg({"-P", QStringLiteral(NORVANE_PACKAGE_NAME)});
    ASSERT_TRUE(purge.succeeded()) << purge.report();
    EXPECT_EQ(installedFiles(), QStringList());
    expectUserDataKept();
}

} // namespace
