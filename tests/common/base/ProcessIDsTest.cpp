/*
 * Starts real child processes from programs installed under a temporary root and checks which of
 * them the process lookups find by name, and which the kill call ends. Names come from uniqueName
 * so that other processes on the machine do not match. The tests first assert that the children
 * started, then compare the pids found with the children's own. The lookups differ in how much of
 * the name they compare and in whose processes they answer for, and the later tests pin down those
 * differences.
 */
#include "ProcessIDs.h"
#include "TSXExtension.h"
#include "TempRoot.h"
#include "TestChild.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QString runningUser() {
    // The effective uid needs a passwd entry, because the record is read without a check.
    return QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name);
}

// Used where several pids are expected, so that a comparison does not depend on the order in which
// processes are listed.
QSet<pid_t> asSet(const QList<pid_t>& pids) {
    return QSet<pid_t>(pids.begin(), pids.end());
}

// Who is at the console, for the life of the object.
class ConsoleUserSetting {
public:
    // The environment belongs to the whole process, and the destructor removes the variable
    // instead of restoring an earlier value. Two of these objects must therefore not overlap: the
    // end of one would wipe the setting of the other.
    explicit ConsoleUserSetting(const QString& user) { qputenv("NORVANE_CONSOLE_USER", user.toUtf8()); }
    ~ConsoleUserSetting() { qunsetenv("NORVANE_CONSOLE_USER"); }
};

} // namespace

TEST(TSXExtension, FindsAndKillsTheProgramOfThatNameAndNoLookAlike) {
    TempRoot root;
    const QString name = uniqueName("pi");
    TestChild target(installSleeper(root, "bin/" + name), {name, "30"});
    TestChild prefixed(installSleeper(root, "bin/" + name + "x"), {name + "x", "30"});
    // Command lines that hold the name: in a folder of the program's path, and as the program's
    // first argument.
    const QString helperInFolder = installSleeper(root, name + "/helper");
    TestChild commandLineHasName(helperInFolder, {helperInFolder, "30"});
    // Here the program file is called helper and only the command line begins with the name, so a
    // lookup that trusts the command line instead of the program would wrongly match it.
    TestChild commandLineStartsWithName(installSleeper(root, "bin/helper"), {name, "30"});
    ASSERT_TRUE(target.started() && prefixed.started() && commandLineHasName.started() &&
                commandLineStartsWithName.started());

    EXPECT_EQ(TSXExtension::getAllProcessIDsWithName(name), QList<pid_t>{target.pid()});
    TSXExtension::killAllProcessesWithName(name);

    // Waiting for the end comes before the second listing, since a process that has only just been
    // signalled can still be listed. SIGTERM as the cause shows that the kill call ended it and
    // not its own exit.
    EXPECT_TRUE(endedBy(target.waitForEnd(), SIGTERM));
    EXPECT_TRUE(TSXExtension::getAllProcessIDsWithName(name).isEmpty());
    EXPECT_TRUE(prefixed.isRunning());
    EXPECT_TRUE(commandLineHasName.isRunning());
    EXPECT_TRUE(commandLineStartsWithName.isRunning());
}

TEST(TSXExtension, ListsEveryProcessOfTheProgramButNeverItself) {
    TempRoot root;
    const QString name = uniqueName("pi");
    const QString program = installSleeper(root, "bin/" + name);
    TestChild first(program, {name, "30"});
    TestChild second(program, {name, "30"});
    ASSERT_TRUE(first.started() && second.started());

    const QList<pid_t> pids = TSXExtension::getAllProcessIDsWithName(name);
    // The size is checked on the list itself, because turning it into a set would hide a pid
    // listed twice.
    EXPECT_EQ(pids.size(), 2);
    EXPECT_EQ(asSet(pids), (QSet<pid_t>{first.pid(), second.pid()}));

    // The program's file name counts in full, beyond the kernel's 15 bytes.
    const QString longName = uniqueName("-long-name-b");
    TestChild longNamed(installSleeper(root, "bin/" + longName), {longName, "30"});
    ASSERT_TRUE(longNamed.started());
    EXPECT_EQ(TSXExtension::getAllProcessIDsWithName(longName), QList<pid_t>{longNamed.pid()});
    // The kernel keeps at most 15 bytes of a process name, so a lookup built on that value would
    // match this shortened name.
    EXPECT_TRUE(TSXExtension::getAllProcessIDsWithName(longName.left(15)).isEmpty());
    // The test looks for the file name of its own executable, which its own process matches by
    // definition. It checks only that its own pid is absent, not that the list is empty, as
    // another copy of the test program may be running.
    const QString ownProgram = QFileInfo(QFile::symLinkTarget("/proc/self/exe")).fileName();
    EXPECT_FALSE(TSXExtension::getAllProcessIDsWithName(ownProgram).contains(::getpid()));
    EXPECT_TRUE(TSXExtension::getAllProcessIDsWithName("").isEmpty());
}

TEST(TSXExtension, AnotherUsersProgramOfTheSameNameIsNeitherListedNorKilled) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "starting a process of another user needs root";
    TempRoot root;
    const QString name = uniqueName("pi");
    const QString program = installSleeper(root, "bin/" + name);
    // The other user must reach the program through the temporary folders.
    ::chmod(QFile::encodeName(root.path()).constData(), 0711);
    ::chmod(QFile::encodeName(root.path("bin")).constData(), 0711);
    TestChild own(program, {name, "30"});
    // Both children run the same file under the same name, so the owner is the only thing that
    // tells them apart.
    TestChild foreign(program, {name, "30"}, nobodyUid);
    ASSERT_TRUE(own.started());
    ASSERT_TRUE(foreign.started()) << "could not run as uid 65534: " << foreign.startError();

    EXPECT_EQ(TSXExtension::getAllProcessIDsWithName(name), QList<pid_t>{own.pid()});
    // Four slots leave room for the foreign pid, so a count of 1 shows that it was filtered out
    // and not cut off for lack of space.
    pid_t pids[4] = {};
    unsigned int count = 0;
    EXPECT_EQ(GetAllPIDsForProcessName(name.toUtf8().constData(), pids, 4, &count, nullptr), kGetPIDFound);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(pids[0], own.pid());
    // Naming the other user does not widen the search: the lookup answers for the running user
    // only, so the list stays empty although the foreign child is alive.
    EXPECT_EQ(processIDsForUserName(name, "nobody"), QList<pid_t>{});

    TSXExtension::killAllProcessesWithName(name);
    // The pause after the own child has ended gives a signal wrongly sent to the foreign one time
    // to act, so that the last check does not pass merely by being early.
    EXPECT_TRUE(endedBy(own.waitForEnd(), SIGTERM));
    ::usleep(50000);
    EXPECT_TRUE(foreign.isRunning());
}

TEST(GetAllPIDsForProcessName, FillsTheArrayAndReportsAnOverrun) {
    TempRoot root;
    const QString name = uniqueName("pi");
    const QString program = installSleeper(root, "bin/" + name);
    TestChild first(program, {name, "30"});
    TestChild second(program, {name, "30"});
    TestChild third(program, {name, "30"});
    ASSERT_TRUE(first.started() && second.started() && third.started());
    const QSet<pid_t> children{first.pid(), second.pid(), third.pid()};
    const QByteArray processName = name.toUtf8();

    pid_t pids[3] = {};
    // The odd start value shows that the function writes the count itself. Three matches in three
    // slots fill the array exactly, which is not yet an overrun.
    unsigned int count = 99;
    EXPECT_EQ(GetAllPIDsForProcessName(processName.constData(), pids, 3, &count, nullptr), kGetPIDFound);
    ASSERT_EQ(count, 3u);
    EXPECT_EQ((QSet<pid_t>{pids[0], pids[1], pids[2]}), children);

    // Three matches meet two slots: the array is filled, the count says 2, the number stored and
    // not the number found, and the result reports the overrun. The error stays 0, as an overrun
    // is no system error. Which two pids are stored is left open; they must only differ.
    pid_t two[2] = {};
    int32_t error = 0;
    EXPECT_EQ(GetAllPIDsForProcessName(processName.constData(), two, 2, &count, &error),
              kGetPIDBufferOverrun);
    EXPECT_EQ(count, 2u);
    EXPECT_TRUE(children.contains(two[0]) && children.contains(two[1]) && two[0] != two[1]);
    EXPECT_EQ(error, 0);
}

TEST(GetAllPIDsForProcessName, ReportsNoMatchAndMissingArguments) {
    pid_t pids[2] = {};
    // With no match the count must be set to 0, not left at its old value.
    unsigned int count = 99;
    const QByteArray absent = uniqueName("-absent").toUtf8();
    EXPECT_EQ(GetAllPIDsForProcessName(absent.constData(), pids, 2, &count, nullptr), kGetPIDNoMatch);
    EXPECT_EQ(count, 0u);

    // Each row spoils one argument and keeps the others usable; a capacity of 0 counts as missing.
    // The error pointer is not among them, since successful calls pass null for it too.
    const struct {
        const char* name;
        pid_t* pids;
        unsigned int capacity;
        unsigned int* count;
    } missing[] = {
        {nullptr, pids, 2, &count},
        {"sleep", nullptr, 2, &count},
        {"sleep", pids, 0, &count},
        {"sleep", pids, 2, nullptr},
    };
    for (const auto& call : missing)
        EXPECT_EQ(GetAllPIDsForProcessName(call.name, call.pids, call.capacity, call.count, nullptr),
                  kGetPIDMissingArgument);
}

TEST(GetAllPIDsForProcessName, ComparesOnlyTheFirstFifteenBytes) {
    TempRoot root;
    const QString name = uniqueName("-long-name-a");
    // This name agrees with the child's in the first 15 characters and differs after them, yet it
    // must find the child. The size check below matters: with a name of 15 or fewer there would be
    // no tail to ignore.
    const QString sameStart = name.left(15) + "-other-end";
    ASSERT_GT(name.size(), 15);
    TestChild child(installSleeper(root, "bin/" + name), {name, "30"});
    ASSERT_TRUE(child.started());

    pid_t pids[2] = {};
    unsigned int count = 0;
    EXPECT_EQ(GetAllPIDsForProcessName(sameStart.toUtf8().constData(), pids, 2, &count, nullptr),
              kGetPIDFound);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(pids[0], child.pid());
    EXPECT_EQ(GetPIDForProcessName(name.toUtf8().constData()), child.pid());

    // processIDsForName answers for the console user, so that user has to be set first. Unlike the
    // call above it does not shorten its argument: the full name finds nothing, and only its first
    // 15 characters match.
    ConsoleUserSetting console(runningUser());
    EXPECT_TRUE(processIDsForName(name).isEmpty());
    EXPECT_EQ(processIDsForName(name.left(15)), QList<pid_t>{child.pid()});
}

TEST(GetPIDForProcessName, GivesThePidOnlyWhenExactlyOneProcessHasTheName) {
    TempRoot root;
    const QString name = uniqueName("pi");
    const QByteArray processName = name.toUtf8();
    const QString program = installSleeper(root, "bin/" + name);
    // The same -1 stands for no match, a null name and, further down, more than one match, so a
    // caller cannot tell these apart.
    EXPECT_EQ(GetPIDForProcessName(processName.constData()), -1);
    EXPECT_EQ(GetPIDForProcessName(nullptr), -1);

    TestChild first(program, {name, "30"});
    ASSERT_TRUE(first.started());
    EXPECT_EQ(GetPIDForProcessName(processName.constData()), first.pid());

    TestChild second(program, {name, "30"});
    ASSERT_TRUE(second.started());
    EXPECT_EQ(GetPIDForProcessName(processName.constData()), -1);
}

TEST(processIDsForName, AnswersForTheConsoleUserOnly) {
    TempRoot root;
    const QString name = uniqueName("pi");
    TestChild child(installSleeper(root, "bin/" + name), {name, "30"});
    ASSERT_TRUE(child.started());

    // With an empty console user the answer is a list holding -1, not an empty list. A caller must
    // check for it before signalling, because kill() takes -1 as every process it may reach. A
    // different user gives an empty list.
    const struct {
        QString consoleUser;
        QList<pid_t> expected;
    } cases[] = {
        {"", {-1}},
        {"someone-else", {}},
        {runningUser(), {child.pid()}},
    };
    for (const auto& c : cases) {
        // The object ends with each turn, so the variable is unset again before the next row sets
        // it.
        ConsoleUserSetting console(c.consoleUser);
        EXPECT_EQ(processIDsForName(name), c.expected) << c.consoleUser.toStdString();
    }
}

TEST(processIDsForUserName, AnswersForTheRunningUserOnly) {
    TempRoot root;
    const QString name = uniqueName("pi");
    TestChild child(installSleeper(root, "bin/" + name), {name, "30"});
    ASSERT_TRUE(child.started());

    EXPECT_EQ(processIDsForUserName(name, runningUser()), QList<pid_t>{child.pid()});
    EXPECT_TRUE(processIDsForUserName(name, "someone-else").isEmpty());
    EXPECT_TRUE(processIDsForUserName(name, "").isEmpty());
    // One extra character is enough to miss: the name has to match as a whole, not as a prefix.
    EXPECT_TRUE(processIDsForUserName(name + "x", runningUser()).isEmpty());
}
