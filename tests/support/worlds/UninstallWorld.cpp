/*
 * Sets up a complete fake installation under a temporary root and checks what an uninstall leaves
 * of it. The constructor redirects the environment, writes the configuration table, installs the
 * programs with their manifest and adds user files, next to neighbours that must survive. A test
 * may then fake pkexec, start processes, take a snapshot() and run the uninstall.
 * expectedRemovals() turns the removed paths into a set, and expectRemovedExactly() compares it
 * with the files, processes and systemctl calls found afterwards.
 */
#include "UninstallWorld.h"

#include "FakePkexec.h"
#include "RecordingTool.h"

#include "HostPaths.h"
#include "LoginItemRegistry.h"
#include "LoginItems.h"
#include "PropertyList.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The program keys and the names their copies get.
const QStringList kProgramKeys = {"ApplicationExecName", "MonitorExecName", "DaemonExecName",
                                  "WebManagementExecName"};
// The two lists are paired by index: the key "ExecuterPathOrka" gets a program name made from
// "orka".
const QStringList kToolKeys = {"ExecuterPath", "ExecuterPathOrka", "SchedulerExecuterPath"};
const QStringList kToolNames = {"tool", "orka", "stool"};

void writeFile(const QString& path, const QByteArray& content = "x") {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
}

} // namespace

UninstallWorld::UninstallWorld(const QString& brand, const TableChange& change)
    : mRoot(brand), mPath(qgetenv("PATH")) {
    // These replace the bin and resources folders that mRoot has just set, and come before the
    // steps below, which look their paths up through HostPaths.
    qputenv("NORVANE_PREFIX", prefix().toUtf8());
    qputenv("NORVANE_BIN", (prefix() + "/bin").toUtf8());
    qputenv("NORVANE_RESOURCES", (prefix() + "/share/norvane").toUtf8());
    QDir().mkpath(mRoot.path("fakebin"));
    // PATH holds the fake folder alone, so a lookup by name cannot reach the machine's own
    // systemctl or pkexec; a command without a fake counts as not installed. The old value was
    // saved in mPath beforehand.
    qputenv("PATH", mRoot.path("fakebin").toUtf8());
    RecordingTool::write(mRoot.path("fakebin/systemctl"), systemctlLog());
    // The order is fixed: install() and writeUserFiles() take program names and paths from the
    // mTable filled here.
    writeTable(change);
    install();
    writeUserFiles();
}

UninstallWorld::~UninstallWorld() {
    // Children still running are killed and reaped here, before mRoot removes the folder their
    // programs lie in. Its destructor also unsets the bin and resources variables.
    mOwn.clear();
    mBystanders.clear();
    qputenv("PATH", mPath);
    qunsetenv("NORVANE_PREFIX");
}

void UninstallWorld::writeTable(const TableChange& change) {
    QVariantMap& table = mTable;
    table = PropertyList::readDictionary(mRoot.localizableTablePath());
    // In process 4321 "DaemonExecName" becomes "nv4321daem". The stem is cut to four letters so
    // that the name stays distinct within 15 bytes, the length Linux keeps of a process name, even
    // with a seven-digit pid.
    for (const QString& key : kProgramKeys)
        table[key] = uniqueName(key.left(4).toLower());
    for (qsizetype index = 0; index < kToolKeys.size(); ++index)
        table[kToolKeys[index]] = "${BIN}/" + uniqueName(kToolNames[index]);
    table["ApplicationExecPath"] = "${BIN}/" + table["ApplicationExecName"].toString();
    table["MonitorExecPath"] = "${BIN}/" + table["MonitorExecName"].toString();
    const QString folder = prefix() + "/share/norvane";
    QDir().mkpath(folder);
    // The change goes only into the file that is written. mTable keeps the unchanged values, so
    // value() and programPath() still point at what was really installed when a test damages the
    // table.
    QVariantMap changed = table;
    if (change)
        change(changed);
    PropertyList::write(folder + "/Localizable.plist", changed);
    ::chmod(QFile::encodeName(folder + "/Localizable.plist").constData(), 0644);
}

QString UninstallWorld::manifestPath() const {
    return prefix() + "/share/norvane/install-manifest.txt";
}

QString UninstallWorld::value(const QString& key) const {
    return HostPaths::expand(mTable.value(key).toString());
}

// Accepts both kinds of key: a name such as "nv4321daem" is placed in the programs folder, while a
// value with ${BIN} is already absolute once expanded.
QString UninstallWorld::programPath(const QString& key) const {
    const QString path = value(key);
    return path.startsWith('/') ? path : HostPaths::programsFolder() + "/" + path;
}

void UninstallWorld::install() {
    QStringList installed;
    for (const QString& key : kProgramKeys + kToolKeys) {
        const QString path = programPath(key);
        // installSleeper() wants a path relative to the root, so the root and its slash are cut
        // off: with root "/tmp/r", "/tmp/r/bin/x" becomes "bin/x". The program's path must
        // therefore lie inside the root.
        if (!QFileInfo::exists(path))
            installSleeper(mRoot, path.mid(mRoot.path().size() + 1));
        // Keys that lead to the same program give one manifest line.
        if (!installed.contains(path))
            installed << path;
    }
    // The helper is a placeholder until a test installs one (fakePkexecRunning).
    for (const QString& program : QStringList{"norvane-uninstaller", "norvane-uninstall-helper"}) {
        writeFile(prefix() + "/bin/" + program);
        installed << prefix() + "/bin/" + program;
    }
    for (const QString& unit : QStringList{"norvane-daemon.service", "norvane-webmanagement.service"}) {
        writeFile(prefix() + "/lib/systemd/user/" + unit, "[Unit]\n");
        installed << prefix() + "/lib/systemd/user/" + unit;
    }
    writeFile(prefix() + "/share/norvane/images/DotBlue.png");
    installed << prefix() + "/share/norvane/images/DotBlue.png"
              << prefix() + "/share/norvane/Localizable.plist";
    writeFile(policyPath(), "<policyconfig><action id=\"org.norvane.uninstall-helper\"><annotate "
                            "key=\"org.freedesktop.policykit.exec.path\">" +
                                helperPath().toUtf8() + "</annotate></action></policyconfig>\n");
    installed << policyPath();
    // The manifest lists itself, so its path joins the list before the list is written.
    installed << manifestPath();
    writeFile(manifestPath(), (installed.join('\n') + '\n').toUtf8());
    ::chmod(QFile::encodeName(manifestPath()).constData(), 0644);
    // Beside the install, not of it.
    writeFile(prefix() + "/bin/neighbour");
    writeFile(prefix() + "/lib/systemd/user/other.service");
    writeFile(prefix() + "/share/polkit-1/actions/org.other.policy");
}

void UninstallWorld::writeUserFiles() {
    const QString data = HostPaths::applicationSupportFolder();
    const QString user = HostPaths::userName();
    const QString home = HostPaths::homeFolder();
    for (const QString& relative : QStringList{
             "Scheduler/SchedulerState.txt", "Scheduler/LoginCheck.txt", "Status/OperationStatus.plist",
             "Users/" + user + "/Shortcuts/a", "Users/" + user + "/LoginCheck.txt",
             "Preferences/DaemonPreferences.plist", "Logs/Traces/daemon-trace.log"})
        writeFile(data + "/" + relative);
    for (const QString& relative : QStringList{"ApplicationPreferences.plist", "MonitorPreferences.plist",
                                               "DaemonPreferences.plist", "LoginDetails-alice.plist"})
        writeFile(home + "/.config/norvane/" + relative);
    // The word norvane in this name is deliberate bait: the file lies in the home folder itself
    // and must survive. startProcesses() runs a pager that appears to show it.
    writeFile(home + "/less norvane.txt", "a file the user keeps");
    writeFile(home + "/.config/other/settings.conf");
    // Another user's data and settings, with the same layout as those above;
    // expectRemovedExactly() checks that the schedules stay.
    writeFile(mRoot.path("home/bob/.local/share/norvane/Scheduler/Schedules.plist"));
    writeFile(mRoot.path("home/bob/.config/norvane/ApplicationPreferences.plist"));
    LoginItemRegistry::addLoginItemWithPath(value("ApplicationExecPath"), false);
    LoginItemRegistry::addLoginItemWithPath(value("MonitorExecPath"), true);
    // Collected between the product's own two login items and the neighbour's, so that
    // expectedRemovals() counts the first two entries and not the third. Moving the last call
    // above this loop would make the neighbour's entry an expected removal.
    for (const LoginItems::Item& item : LoginItems::list().value_or(QList<LoginItems::Item>{}))
        mOwnAutostartEntries << item.entryPath;
    LoginItemRegistry::addLoginItemWithPath(prefix() + "/bin/neighbour", false);
}

void UninstallWorld::writeFake(const QString& name, const QString& script) {
    const QString path = mRoot.path("fakebin/" + name);
    writeFile(path, ("#!/bin/sh\n" + script).toUtf8());
    ::chmod(QFile::encodeName(path).constData(), 0755);
}

void UninstallWorld::fakeSystemctlWithoutUserUnits() {
    // Written over the plain recorder and logging to the same file. In "--user disable --now
    // norvane-daemon.service" the unit is $4, so the error names it; calls that do not begin with
    // --user, such as the --global ones, succeed.
    RecordingTool::write(mRoot.path("fakebin/systemctl"), systemctlLog(),
                         "[ \"$1\" = --user ] || exit 0\n"
                         "echo \"Failed to disable unit: Unit file $4 does not exist.\" >&2\n"
                         "exit 1\n");
}

QString UninstallWorld::helperPath() const {
    return prefix() + "/bin/norvane-uninstall-helper";
}

QString UninstallWorld::policyPath() const {
    return prefix() + "/share/polkit-1/actions/org.norvane.uninstall.policy";
}

void UninstallWorld::fakePkexecRunning(const QString& helperProgram) {
    // QFile::copy does not overwrite, so the placeholder from install() has to go first. A failed
    // ASSERT_TRUE leaves only this function; the calling test goes on with the failure recorded.
    QFile::remove(helperPath());
    ASSERT_TRUE(QFile::copy(helperProgram, helperPath()));
    ::chmod(QFile::encodeName(helperPath()).constData(), 0755);
    ASSERT_TRUE(FakePkexec::write(mRoot.path("fakebin/pkexec"), policyPath()));
}

// The codes are pkexec's own: 126 for a dismissed dialog, 127 when authorization was not obtained.
// The last way has no code, so fakePkexecRefusing() writes no fake and the lookup in PATH finds
// nothing.
const std::vector<RefusedRights> kRefusedRights = {
    {"dismissed", 126, "password was not given"},
    {"not authorized or no agent", 127, "no authentication agent"},
    {"no pkexec", std::nullopt, "pkexec is not installed"},
};

void UninstallWorld::fakePkexecRefusing(const RefusedRights& way) {
    if (way.pkexecExit)
        writeFake("pkexec", QString("exit %1\n").arg(*way.pkexecExit));
}

QStringList UninstallWorld::systemctlCalls() const {
    return RecordingTool::calls(systemctlLog());
}

QString UninstallWorld::systemctlLog() const {
    return mRoot.path("fakebin/systemctl.log");
}

void UninstallWorld::startProcesses() {
    for (const QString& key : kProgramKeys + kToolKeys) {
        // TestChild passes the list as the whole argv, so "sleep" is argv[0] and 1000 the seconds
        // to sleep. Two copies of each program show whether all its processes are ended and not
        // just the first one found.
        for (int copy = 0; copy < 2; ++copy)
            mOwn.push_back(std::make_unique<TestChild>(programPath(key), QStringList{"sleep", "1000"}));
    }
    const QString tunnel = installSleeper(mRoot, "opt/tunnel/stunnel4");
    mOwn.push_back(std::make_unique<TestChild>(tunnel, QStringList{"stunnel4", "1000"}));
    // The tunnel's program has no unique name; what marks this process as the product's own is its
    // pid in this file, whose name has the user's in place of %@.
    const QString pidFile = value("STunnelPIDName").replace("%@", HostPaths::userName());
    writeFile(pidFile, QByteArray::number(mOwn.back()->pid()) + "\n");

    // Same program name and arguments as the tunnel above, but in no pid file: ending processes by
    // the name stunnel4 would hit this one too.
    mBystanders.push_back(std::make_unique<TestChild>(installSleeper(mRoot, "opt/shared/stunnel4"),
                                                      QStringList{"stunnel4", "1000"}));
    // Its argv[0] contains norvane though the program is less, so a match on the command line's
    // text would end it wrongly.
    mBystanders.push_back(std::make_unique<TestChild>(installSleeper(mRoot, "opt/pager/less"),
                                                      QStringList{"less norvane.txt", "1000"}));
    // Only root can start a child under another uid. This one runs the same program file as the
    // product's own copies, so just its owner tells it apart, and it must survive.
    if (::geteuid() == 0) {
        // nobody must reach the program through every folder on the way.
        for (QString folder = QFileInfo(programPath("ApplicationExecName")).path();
             folder.startsWith(mRoot.path()); folder = QFileInfo(folder).path())
            ::chmod(QFile::encodeName(folder).constData(), 0755);
        mBystanders.push_back(std::make_unique<TestChild>(programPath("ApplicationExecName"),
                                                          QStringList{"sleep", "1000"}, nobodyUid));
    }
}

// The world keeps ownership; the pointers are good until it is destroyed, and starting more
// children does not move the objects.
std::vector<TestChild*> UninstallWorld::ownCopies() const {
    std::vector<TestChild*> children;
    for (const auto& child : mOwn)
        children.push_back(child.get());
    return children;
}

std::vector<TestChild*> UninstallWorld::bystanders() const {
    std::vector<TestChild*> children;
    for (const auto& child : mBystanders)
        children.push_back(child.get());
    return children;
}

QSet<QString> UninstallWorld::snapshot() const {
    QSet<QString> paths;
    // Hidden and System bring in dot files and broken links as well, so leftovers of those kinds
    // show up. The fakebin folder is left out because the fakes' log changes during the run.
    QDirIterator walk(mRoot.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                      QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        const QString path = walk.next();
        if (!path.startsWith(mRoot.path("fakebin")))
            paths.insert(path);
    }
    return paths;
}

QSet<QString> UninstallWorld::expectedRemovals(const QStringList& removedPaths,
                                               const QSet<QString>& before) const {
    const QStringList targets =
        removedPaths + mOwnAutostartEntries + QStringList{QFileInfo(manifestPath()).path()};
    QSet<QString> removed;
    for (const QString& path : before) {
        for (const QString& target : targets) {
            // A target stands for itself and everything below it. The added slash keeps siblings
            // out: ".../share/norvane" covers ".../share/norvane/images" but not
            // ".../share/norvane2". Targets absent from the earlier snapshot add nothing.
            if (path == target || path.startsWith(target + "/"))
                removed.insert(path);
        }
    }
    return removed;
}

void UninstallWorld::expectRemovedExactly(const QSet<QString>& before, const QSet<QString>& expected) {
    const QSet<QString> after = snapshot();
    // Compared both ways: nothing new may have appeared, and the missing paths must be exactly the
    // expected ones.
    EXPECT_EQ(after - before, QSet<QString>());
    EXPECT_EQ(before - after, expected);
    EXPECT_FALSE(QFileInfo::exists(manifestPath()));
    for (const QString& kept :
         QStringList{prefix() + "/bin/neighbour", prefix() + "/lib/systemd/user/other.service",
                     mRoot.path("home/bob/.local/share/norvane/Scheduler/Schedules.plist"),
                     HostPaths::homeFolder() + "/less norvane.txt"})
        EXPECT_TRUE(QFileInfo::exists(kept)) << qPrintable(kept);
    EXPECT_FALSE(QFileInfo::exists(HostPaths::applicationSupportFolder()));
    EXPECT_FALSE(QFileInfo::exists(HostPaths::configHome() + "/norvane"));
    // The test is whether a wait status exists, so a process may have ended by exit or by signal.
    // waitForEnd() gives each up to five seconds.
    for (const auto& child : mOwn)
        EXPECT_TRUE(child->waitForEnd()) << child->pid();
    for (const auto& child : mBystanders)
        EXPECT_TRUE(child->isRunning()) << child->pid();
    // The whole list is compared, so a missing, extra or reordered call fails: both units for the
    // user first, then both globally.
    EXPECT_EQ(systemctlCalls(), (QStringList{"--user disable --now norvane-daemon.service",
                                             "--user disable --now norvane-webmanagement.service",
                                             "--global disable norvane-daemon.service",
                                             "--global disable norvane-webmanagement.service"}));
}
