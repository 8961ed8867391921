/*
 * Runs small sleeper programs under unique names and checks how ProcessTable lists, matches and
 * signals them. The cases compare its answers with the child's known pid and path, or with what
 * the helpers here read from /proc on their own. The rule throughout is that only live processes
 * of the current effective user count; those of other users, ended children and special pids must
 * be neither reported nor signalled. Two cases need root or visible foreign processes and skip
 * without them.
 */
#include "ProcessTable.h"
#include "TempRoot.h"
#include "TestChild.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Takes a new listing at each call, so the answer reflects the moment of asking; empty when the
// pid is not in it.
std::optional<ProcessInfo> listed(pid_t pid) {
    for (const ProcessInfo& info : ProcessTable::ownProcesses())
        if (info.pid == pid)
            return info;
    return std::nullopt;
}

// The state letter of a process, or '?' when it is gone or the line is too short.
char stateOf(pid_t pid) {
    QFile stat("/proc/" + QString::number(pid) + "/stat");
    if (!stat.open(QIODevice::ReadOnly))
        return '?';
    const QByteArray line = stat.readAll();
    // The program name stands in parentheses and may itself hold spaces or a ')', so the last one
    // is sought. In "42 (sh) S 1" it is at index 6, and the state is at 6 + 2 = 8.
    const int end = line.lastIndexOf(')');
    return end >= 0 && end + 2 < line.size() ? line.at(end + 2) : '?';
}

// The effective uid of a process as /proc/<pid>/status gives it.
std::optional<uid_t> effectiveUidOf(pid_t pid) {
    QFile status("/proc/" + QString::number(pid) + "/status");
    if (!status.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The line lists the real, effective, saved and filesystem uid in that order. "Uid: 1000 0
    // 1000 1000" thus gives 0, the value at index 1 after the label is cut off.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("Uid:"))
            return line.mid(4).simplified().split(' ').value(1).toUInt();
    return std::nullopt;
}

} // namespace

TEST(ProcessTable, DescribesAnOwnProcessByShortNameAndExecutable) {
    TempRoot root;
    const QString name = uniqueName("pt");
    const QString program = installSleeper(root, "bin/" + name);
    TestChild child(program, {name, "30"});
    ASSERT_TRUE(child.started()) << child.startError();

    const std::optional<ProcessInfo> info = listed(child.pid());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->uid, ::geteuid());
    EXPECT_EQ(info->name, name);
    EXPECT_EQ(info->executable, program);
    EXPECT_TRUE(listed(::getpid()));
}

TEST(ProcessTable, MatchesNamesAndExecutablesExactlyNeverALookAlike) {
    TempRoot root;
    const QString name = uniqueName("pt");
    const QString program = installSleeper(root, "bin/" + name);
    const QString prefixed = installSleeper(root, "bin/" + name + "x");
    // The sought name is only a folder here, and further down also this child's argument; its
    // executable is called helper, so neither may count as a match.
    const QString inFolderOfThatName = installSleeper(root, name + "/helper");
    TestChild child(program, {"sleeper", "30"});
    TestChild prefixedChild(prefixed, {"sleeper", "30"});
    TestChild commandLineHasName(inFolderOfThatName, {name, "30"});
    ASSERT_TRUE(child.started() && prefixedChild.started() && commandLineHasName.started());

    const QList<pid_t> onlyChild{child.pid()};
    // Comparing with the whole list also proves that the two look-alikes are absent from it.
    EXPECT_EQ(ProcessTable::pidsForName(name), onlyChild);
    EXPECT_EQ(ProcessTable::pidsForExecutable(program), onlyChild);
    // An executable may be given as a bare file name or as a path, and a path is compared after
    // "." parts are resolved. A folder on the way to the program does not match.
    EXPECT_EQ(ProcessTable::pidsForExecutable(name), onlyChild);
    EXPECT_EQ(ProcessTable::pidsForExecutable(root.path("bin/./" + name)), onlyChild);
    EXPECT_TRUE(ProcessTable::pidsForExecutable(root.path("bin")).isEmpty());
    EXPECT_TRUE(ProcessTable::pidsForName(name.left(name.size() - 1)).isEmpty());
    EXPECT_TRUE(ProcessTable::pidsForName("").isEmpty());
    EXPECT_TRUE(ProcessTable::pidsForExecutable("").isEmpty());

    EXPECT_TRUE(ProcessTable::isOwnProcess(child.pid()));
    EXPECT_TRUE(ProcessTable::isOwnProcess(child.pid(), program));
    EXPECT_TRUE(ProcessTable::isOwnProcess(child.pid(), name));
    EXPECT_FALSE(ProcessTable::isOwnProcess(child.pid(), prefixed));
    EXPECT_FALSE(ProcessTable::isOwnProcess(prefixedChild.pid(), name));
    EXPECT_FALSE(ProcessTable::isOwnProcess(0));
}

TEST(ProcessTable, KeepsOnlyTheKernelsFifteenBytesOfALongName) {
    TempRoot root;
    const QString longName = uniqueName("-long-name-");
    // A shorter name would not be cut, and the case would then prove nothing.
    ASSERT_GT(longName.size(), 15);
    const QString program = installSleeper(root, "bin/" + longName);
    TestChild child(program, {longName, "30"});
    ASSERT_TRUE(child.started());

    const std::optional<ProcessInfo> info = listed(child.pid());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->name, longName.left(15));
    // The full name can never equal the cut one, so the lookup by name finds nothing; the
    // executable's path is not cut and still leads to the process.
    EXPECT_TRUE(ProcessTable::pidsForName(longName).isEmpty());
    EXPECT_EQ(ProcessTable::pidsForName(longName.left(15)), QList<pid_t>{child.pid()});
    EXPECT_EQ(ProcessTable::pidsForExecutable(longName), QList<pid_t>{child.pid()});
}

TEST(ProcessTable, AProgramRemovedWhileRunningKeepsItsPath) {
    TempRoot root;
    const QString name = uniqueName("pt");
    const QString program = installSleeper(root, "bin/" + name);
    TestChild child(program, {name, "30"});
    ASSERT_TRUE(child.started());
    ASSERT_TRUE(QFile::remove(program));

    const std::optional<ProcessInfo> info = listed(child.pid());
    ASSERT_TRUE(info);
    // Linux adds " (deleted)" to the /proc link of a removed executable; that suffix must not show
    // up here.
    EXPECT_EQ(info->executable, program);
}

TEST(ProcessTable, AnEndedChildNotYetReapedIsNoLongerListed) {
    TempRoot root;
    const QString name = uniqueName("pt");
    TestChild child(installSleeper(root, "bin/" + name), {name, "30"});
    ASSERT_TRUE(child.started());
    ASSERT_EQ(::kill(child.pid(), SIGKILL), 0);
    // kill() returns before the child is dead. This waits up to 500 times 10 ms, about 5 seconds,
    // for the zombie state, which lasts until the child is waited for.
    for (int i = 0; i < 500 && stateOf(child.pid()) != 'Z'; ++i)
        ::usleep(10000);
    ASSERT_EQ(stateOf(child.pid()), 'Z');

    EXPECT_TRUE(ProcessTable::pidsForName(name).isEmpty());
    EXPECT_FALSE(ProcessTable::isOwnProcess(child.pid()));
}

TEST(ProcessTable, KillSignalsAnOwnProcess) {
    TempRoot root;
    const QString name = uniqueName("pt");
    TestChild child(installSleeper(root, "bin/" + name), {name, "30"});
    ASSERT_TRUE(child.started());

    EXPECT_EQ(ProcessTable::kill(child.pid(), SIGTERM), 0);
    EXPECT_TRUE(endedBy(child.waitForEnd(), SIGTERM));
    // waitForEnd() has collected the child, so its pid no longer exists. Clearing errno first
    // makes sure that ESRCH comes from this call.
    errno = 0;
    EXPECT_EQ(ProcessTable::kill(child.pid(), SIGTERM), -1);
    EXPECT_EQ(errno, ESRCH);
}

// EXPECT_EXIT runs the second check in a child process: a SIGTERM that reached its group would end
// it by signal instead of exit code 0.
TEST(ProcessTable, KillNeverAddressesAProcessGroupOrEveryProcess) {
    // Signal 0 delivers nothing, so even passed on to the system, where -1 means every process one
    // may signal, this call could do no harm.
    EXPECT_EQ(ProcessTable::kill(-1, 0), 0);
    // In a process group of its own, a signal to "my group" would end the child itself.
    EXPECT_EXIT(
        {
            ::setpgid(0, 0);
            ::_exit(ProcessTable::kill(0, SIGTERM) == 0 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(ProcessTable, AnotherUsersChildOfTheSameProgramIsNeitherListedNorSignalled) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "starting a process of another user needs root";
    TempRoot root;
    const QString name = uniqueName("pt");
    const QString program = installSleeper(root, "bin/" + name);
    // The other user must reach the program through the temporary folders.
    ::chmod(QFile::encodeName(root.path()).constData(), 0711);
    ::chmod(QFile::encodeName(root.path("bin")).constData(), 0711);
    // Both children run the same file with the same arguments, which leaves the user as the only
    // difference between them.
    TestChild own(program, {name, "30"});
    TestChild foreign(program, {name, "30"}, nobodyUid);
    ASSERT_TRUE(own.started());
    ASSERT_TRUE(foreign.started()) << "could not run as uid 65534: " << foreign.startError();
    // Confirms from /proc that the child really changed user; otherwise the checks below would
    // fail for the wrong reason.
    ASSERT_EQ(effectiveUidOf(foreign.pid()), nobodyUid);

    EXPECT_FALSE(listed(foreign.pid()));
    EXPECT_EQ(ProcessTable::pidsForName(name), QList<pid_t>{own.pid()});
    EXPECT_EQ(ProcessTable::pidsForExecutable(program), QList<pid_t>{own.pid()});
    EXPECT_FALSE(ProcessTable::isOwnProcess(foreign.pid()));
    errno = 0;
    // The test runs as root here, which the kernel normally lets signal anyone, so the refusal has
    // to come from ProcessTable itself.
    EXPECT_EQ(ProcessTable::kill(foreign.pid(), SIGTERM), -1);
    EXPECT_EQ(errno, EPERM);
    ::usleep(50000);
    EXPECT_TRUE(foreign.isRunning());
}

TEST(ProcessTable, ProcessesOfOtherUsersAreNeitherListedNorSignalled) {
    QList<pid_t> others;
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isPid = false;
        const pid_t pid = entry.toInt(&isPid);
        // Entries that are not numbers, and processes that ended since the folder was read, have
        // no uid and are left out.
        const std::optional<uid_t> uid = isPid ? effectiveUidOf(pid) : std::nullopt;
        if (uid && *uid != ::geteuid())
            others.append(pid);
    }
    if (others.isEmpty())
        GTEST_SKIP() << "no process of another user is visible";

    for (const ProcessInfo& info : ProcessTable::ownProcesses())
        EXPECT_FALSE(others.contains(info.pid)) << info.pid;
    for (const pid_t pid : others) {
        EXPECT_FALSE(ProcessTable::isOwnProcess(pid)) << pid;
        // Signal 0 only asks; whatever the test's privileges, it changes nothing.
        errno = 0;
        EXPECT_EQ(ProcessTable::kill(pid, 0), -1) << pid;
        // ESRCH is accepted because a process may have ended since the scan above.
        EXPECT_TRUE(errno == EPERM || errno == ESRCH) << pid;
    }
}
