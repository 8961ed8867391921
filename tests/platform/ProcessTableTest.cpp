#include "ProcessTable.h"
#include "TempRoot.h"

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

constexpr uid_t nobody = 65534;

// A program started for one test, and stopped and reaped when the test ends. The constructor
// returns once the program runs (or has failed to start), so /proc already shows its name.
class Child {
public:
    Child(const QString& program, const QStringList& arguments, std::optional<uid_t> runAs = std::nullopt) {
        const QByteArray path = QFile::encodeName(program);
        std::vector<QByteArray> texts;
        for (const QString& argument : arguments)
            texts.push_back(argument.toUtf8());
        std::vector<char*> argv;
        for (QByteArray& text : texts)
            argv.push_back(text.data());
        argv.push_back(nullptr);
        int report[2];
        if (::pipe2(report, O_CLOEXEC) != 0)
            return;
        mPid = ::fork();
        if (mPid == 0) {
            ::close(report[0]);
            if (!runAs || (::setgroups(0, nullptr) == 0 && ::setgid(*runAs) == 0 && ::setuid(*runAs) == 0))
                ::execv(path.constData(), argv.data());
            const int error = errno;
            [[maybe_unused]] const ssize_t written = ::write(report[1], &error, sizeof error);
            ::_exit(127);
        }
        ::close(report[1]);
        int error = 0;
        ssize_t count;
        do
            count = ::read(report[0], &error, sizeof error);
        while (count < 0 && errno == EINTR);
        ::close(report[0]);
        if (count > 0) {
            mStartError = error;
            waitForEnd();
        }
    }
    ~Child() {
        if (isRunning()) {
            ::kill(mPid, SIGKILL);
            waitForEnd();
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool started() const { return mPid > 0 && mStartError == 0; }
    int startError() const { return mStartError; }
    pid_t pid() const { return mPid; }

    bool isRunning() {
        if (mPid <= 0 || mStatus)
            return false;
        int status = 0;
        if (::waitpid(mPid, &status, WNOHANG) == mPid)
            mStatus = status;
        return !mStatus;
    }

    // The wait status once the program has ended (waiting up to five seconds); none while it runs.
    std::optional<int> waitForEnd() {
        for (int i = 0; i < 500 && isRunning(); ++i)
            ::usleep(10000);
        return mStatus;
    }

private:
    pid_t mPid = -1;
    int mStartError = 0;
    std::optional<int> mStatus;
};

bool endedBy(const std::optional<int>& status, int signal) {
    return status && WIFSIGNALED(*status) && WTERMSIG(*status) == signal;
}

// A copy of the sleep program under the temporary root, so that its name is ours alone.
QString installSleeper(const TempRoot& root, const QString& relative) {
    const QString path = root.path(relative);
    QDir().mkpath(QFileInfo(path).path());
    QFile::copy("/bin/sleep", path);
    ::chmod(QFile::encodeName(path).constData(), 0755);
    return path;
}

// Names no other test process uses at the same time, even in their first 15 bytes.
QString uniqueName(const QString& stem) {
    return "nv" + QString::number(::getpid()) + stem;
}

std::optional<ProcessInfo> listed(pid_t pid) {
    for (const ProcessInfo& info : ProcessTable::ownProcesses())
        if (info.pid == pid)
            return info;
    return std::nullopt;
}

char stateOf(pid_t pid) {
    QFile stat("/proc/" + QString::number(pid) + "/stat");
    if (!stat.open(QIODevice::ReadOnly))
        return '?';
    const QByteArray line = stat.readAll();
    const int end = line.lastIndexOf(')');
    return end >= 0 && end + 2 < line.size() ? line.at(end + 2) : '?';
}

// The effective uid of a process as /proc/<pid>/status gives it.
std::optional<uid_t> effectiveUidOf(pid_t pid) {
    QFile status("/proc/" + QString::number(pid) + "/status");
    if (!status.open(QIODevice::ReadOnly))
        return std::nullopt;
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
    Child child(program, {name, "30"});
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
    const QString inFolderOfThatName = installSleeper(root, name + "/helper");
    Child child(program, {"sleeper", "30"});
    Child prefixedChild(prefixed, {"sleeper", "30"});
    Child commandLineHasName(inFolderOfThatName, {name, "30"});
    ASSERT_TRUE(child.started() && prefixedChild.started() && commandLineHasName.started());

    const QList<pid_t> onlyChild{child.pid()};
    EXPECT_EQ(ProcessTable::pidsForName(name), onlyChild);
    EXPECT_EQ(ProcessTable::pidsForExecutable(program), onlyChild);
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
    ASSERT_GT(longName.size(), 15);
    const QString program = installSleeper(root, "bin/" + longName);
    Child child(program, {longName, "30"});
    ASSERT_TRUE(child.started());

    const std::optional<ProcessInfo> info = listed(child.pid());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->name, longName.left(15));
    EXPECT_TRUE(ProcessTable::pidsForName(longName).isEmpty());
    EXPECT_EQ(ProcessTable::pidsForName(longName.left(15)), QList<pid_t>{child.pid()});
    EXPECT_EQ(ProcessTable::pidsForExecutable(longName), QList<pid_t>{child.pid()});
}

TEST(ProcessTable, AProgramRemovedWhileRunningKeepsItsPath) {
    TempRoot root;
    const QString name = uniqueName("pt");
    const QString program = installSleeper(root, "bin/" + name);
    Child child(program, {name, "30"});
    ASSERT_TRUE(child.started());
    ASSERT_TRUE(QFile::remove(program));

    const std::optional<ProcessInfo> info = listed(child.pid());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->executable, program);
}

TEST(ProcessTable, AnEndedChildNotYetReapedIsNoLongerListed) {
    TempRoot root;
    const QString name = uniqueName("pt");
    Child child(installSleeper(root, "bin/" + name), {name, "30"});
    ASSERT_TRUE(child.started());
    ASSERT_EQ(::kill(child.pid(), SIGKILL), 0);
    for (int i = 0; i < 500 && stateOf(child.pid()) != 'Z'; ++i)
        ::usleep(10000);
    ASSERT_EQ(stateOf(child.pid()), 'Z');

    EXPECT_TRUE(ProcessTable::pidsForName(name).isEmpty());
    EXPECT_FALSE(ProcessTable::isOwnProcess(child.pid()));
}

TEST(ProcessTable, KillSignalsAnOwnProcess) {
    TempRoot root;
    const QString name = uniqueName("pt");
    Child child(installSleeper(root, "bin/" + name), {name, "30"});
    ASSERT_TRUE(child.started());

    EXPECT_EQ(ProcessTable::kill(child.pid(), SIGTERM), 0);
    EXPECT_TRUE(endedBy(child.waitForEnd(), SIGTERM));
    errno = 0;
    EXPECT_EQ(ProcessTable::kill(child.pid(), SIGTERM), -1);
    EXPECT_EQ(errno, ESRCH);
}

TEST(ProcessTable, KillNeverAddressesAProcessGroupOrEveryProcess) {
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
    Child own(program, {name, "30"});
    Child foreign(program, {name, "30"}, nobody);
    ASSERT_TRUE(own.started());
    ASSERT_TRUE(foreign.started()) << "could not run as uid 65534: " << foreign.startError();
    ASSERT_EQ(effectiveUidOf(foreign.pid()), nobody);

    EXPECT_FALSE(listed(foreign.pid()));
    EXPECT_EQ(ProcessTable::pidsForName(name), QList<pid_t>{own.pid()});
    EXPECT_EQ(ProcessTable::pidsForExecutable(program), QList<pid_t>{own.pid()});
    EXPECT_FALSE(ProcessTable::isOwnProcess(foreign.pid()));
    errno = 0;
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
        EXPECT_TRUE(errno == EPERM || errno == ESRCH) << pid;
    }
}
