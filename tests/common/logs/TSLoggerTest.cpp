/*
 * Checks the text of log lines and the way it reaches the disk. The TSLogger tests set a temporary
 * machine, a fixed clock and a foreign locale, log through each call and compare whole files: type
 * word, date, message, replaced user and module names, then the tail that is shown to the user.
 * The FileFunctions tests take the layer below, writeToFile, flushFileData and readFile, through
 * modes, odd names, links, full disks and parallel writers. The clock, the locale and the
 * registered user names belong to the process, so a test that sets them has to put them back.
 */
#include "TSLogger.h"
#include "Clock.h"
#include "FileFunctions.h"
#include "HostPaths.h"
#include "LocalZone.h"
#include "SmallDisk.h"
#include "TSBackupProgressLogger.h"
#include "TSLocalizedString.h"
#include "TempRoot.h"
#include "UserNamesSnapshot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <functional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// A temporary machine of one brand, a fixed clock and (where the machine has it) a user locale
// whose day and month names differ from the C locale's, so that a date written in the user's
// locale would show.
class LogScene {
public:
    explicit LogScene(const QString& brand = "norvane", QTime time = QTime(20, 7, 20)) : root(brand) {
        // If the locale is not installed, setlocale changes nothing and the tests run with the
        // locale in force.
        std::setlocale(LC_ALL, "de_DE.UTF-8");
        Clock::setFixedNow(QDateTime(QDate(2026, 12, 9), time));
    }
    ~LogScene() {
        Clock::setFixedNow(QDateTime());
        // The logger would otherwise keep rewriting lines with this test's names in the tests that
        // follow.
        TSLogger::setUserNames(nullptr);
        std::setlocale(LC_ALL, "C");
    }

    TempRoot root;
};

const QString date = "Wed Dec 09 2026 08:07 PM";

// Gives raw bytes, so that a test can compare the encoding itself; a file that can't be opened
// gives a marker, unlike an empty one.
QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void makeFile(const QString& path, const QByteArray& bytes, mode_t mode = 0600) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();
    // The mode is set on its own once the file is there, because the mode of a newly created file
    // depends on the umask.
    ASSERT_EQ(chmod(QFile::encodeName(path).constData(), mode), 0);
}

mode_t modeOf(const QString& path) {
    struct stat status {};
    // lstat looks at the path itself and does not follow a link. If it fails, the zeroed status
    // gives mode 0, which matches none of the modes the tests expect.
    lstat(QFile::encodeName(path).constData(), &status);
    // Keeps the permission bits and drops the file type, so the result compares directly with a
    // value such as 0600.
    return status.st_mode & 07777;
}

// Answers with the same two names for good. The mapped name is the one looked for in a message,
// the actual name is what replaces it.
class FixedUserNames : public TSLoggerUserNames {
public:
    FixedUserNames(QString actual, QString mapped) : mActual(std::move(actual)), mMapped(std::move(mapped)) {}
    QString currentNorvaneUserName() const override { return mActual; }
    QString currentTessaryUserName() const override { return mMapped; }

private:
    QString mActual;
    QString mMapped;
};

} // namespace

TEST(TSLogger, SessionLinesCarryTheTypeWordTheDateInTheCLocaleAndTheMessage) {
    LogScene scene;
    const QString path = scene.root.path("logs/session.log");
    const struct {
        std::function<void()> write;
        QString expected;
    } cases[] = {
        {[&] { TSLogger::logInfoToFile(path, QString("%1 files").arg(3)); },
         "Information : " + date + " : 3 files \n"},
        {[&] { TSLogger::logSuccessToFile(path, "Backup done"); }, "Success : " + date + " : Backup done \n"},
        {[&] { TSLogger::logErrorToFile(path, "No route"); }, "Error : " + date + " : No route \n"},
        {[&] { TSLogger::logWarningToFile(path, "Low quota"); }, "Warning : " + date + " : Low quota \n"},
        {[&] { TSLogger::writeSessionLog("Grüße 😀", path); }, "Information : " + date + " : Grüße 😀 \n"},
        {[&] { TSLogger::logMsg("typed", TSLogger::Success, path); }, "Success : " + date + " : typed \n"},
        // A code outside 0-3 breaks the caller's contract; the message still reaches the log.
        {[&] { TSLogger::logMsg("odd code", 7, path); }, "Information : " + date + " : odd code \n"},
        {[&] { TSLogger::logMsg("negative code", -1, path); },
         "Information : " + date + " : negative code \n"},
    };
    // The cases share one log file and each appends to it, so the expected text grows along.
    // Comparing the whole file after each case also shows that earlier lines stay untouched.
    QString expected;
    for (const auto& c : cases) {
        c.write();
        expected += c.expected;
        EXPECT_EQ(QString::fromUtf8(contents(path)), expected);
    }
}

// A line's date is read from the clock line after line without a zone lookup each time; it is
// still the local wall time, on either side of a change to or from daylight saving time.
TEST(TSLogger, TheLineDateIsTheLocalWallTimeAcrossADaylightSavingChange) {
    // A plain TempRoot and no LogScene, as the zone and the clock are set case by case below; the
    // clock is therefore released by hand at the end.
    const TempRoot root;
    const auto utc = [](int month, int day, int hour, int minute) {
        return QDateTime(QDate(2026, month, day), QTime(hour, minute), QTimeZone::utc());
    };
    // The pairs stand on either side of a change. In Berlin 00:59 UTC in March is 01:59 (one hour
    // ahead) and a minute later it is 03:00 (two hours ahead); in October 02:59 is followed by
    // 02:00. The two November rows for New York lie an hour apart and give the same wall time,
    // first four and then five hours behind UTC.
    const struct {
        const char* zone;
        QDateTime now;
        QString date;
    } cases[] = {
        {"Europe/Berlin", utc(3, 29, 0, 59), "Sun Mar 29 2026 01:59 AM"},
        {"Europe/Berlin", utc(3, 29, 1, 0), "Sun Mar 29 2026 03:00 AM"},
        {"Europe/Berlin", utc(10, 25, 0, 59), "Sun Oct 25 2026 02:59 AM"},
        {"Europe/Berlin", utc(10, 25, 1, 0), "Sun Oct 25 2026 02:00 AM"},
        {"America/New_York", utc(3, 8, 7, 1), "Sun Mar 08 2026 03:01 AM"},
        {"America/New_York", utc(11, 1, 5, 30), "Sun Nov 01 2026 01:30 AM"},
        {"America/New_York", utc(11, 1, 6, 30), "Sun Nov 01 2026 01:30 AM"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zone + (" at " + c.now.toString(Qt::ISODate).toStdString()));
        // The zone has to be in force before toLocalTime is called below, as the conversion uses
        // the process's local zone.
        const LocalZone zone(c.zone);
        // The same instant is given once in UTC and once in local time; the line must not depend
        // on which form the clock returns.
        for (const QDateTime& now : {c.now, c.now.toLocalTime()}) {
            Clock::setFixedNow(now);
            EXPECT_EQ(TSLogger::sessionLine(TSLogger::Information, "a file"),
                      "Information : " + c.date + " : a file \n");
            EXPECT_EQ(TSLogger::bufferedTraceLine("a step"), c.date + " : a step \n");
        }
    }
    Clock::setFixedNow(QDateTime());
}

TEST(TSLogger, SessionLogsOfTheRunsGoToTheirConfiguredFiles) {
    LogScene scene;
    const struct {
        std::function<void(const std::optional<QString>&)> log;
        const char* key;
    } cases[] = {
        {TSLogger::logTessarySession, "InteractiveSessionLog"},
        {TSLogger::logDaemonSession, "ScheduledBackupLog"},
    };
    for (const auto& c : cases) {
        const QString path = TSLocalizedString(c.key);
        // An absent message leaves no line and does not create the file.
        c.log(std::nullopt);
        EXPECT_FALSE(QFile::exists(path)) << c.key;
        c.log(QString("Start of run"));
        // A null QString is a message with empty text, so it does get a line, with two blanks
        // after the colon: one ends the separator, the other stands before the line break.
        c.log(QString());
        EXPECT_EQ(QString::fromUtf8(contents(path)),
                  "Information : " + date + " : Start of run \nInformation : " + date + " :  \n")
            << c.key;
    }
}

// Each entry stands on a line of its own, also one whose message brings its own line break, so that
// a person reads the log entry by entry.
TEST(TSLogger, DirectTraceEntriesEachEndTheirLine) {
    LogScene scene;
    const struct {
        std::function<void(const std::optional<QString>&)> log;
        const char* key;
    } cases[] = {
        {TSLogger::logInteractiveTrace, "InteractiveTraceFilePath"},
        {TSLogger::logMonitorTrace, "MonitorTraceFilePath"},
        {TSLogger::logDaemonTrace, "DaemonTraceFilePath"},
    };
    for (const auto& c : cases) {
        const QString path = TSLocalizedString(c.key);
        c.log(std::nullopt);
        EXPECT_FALSE(QFile::exists(path)) << c.key;
        c.log(QString("Start of backup"));
        // An absent message between two entries leaves no gap in the log.
        c.log(std::nullopt);
        // The message's own line break doesn't add an empty line: the entry ends in a blank and a
        // single line break like the others.
        c.log(QString("mBackupsetFileCount is (2)\n"));
        c.log(QString("Exit of backup"));
        EXPECT_EQ(QString::fromUtf8(contents(path)), date + " : Start of backup \n" + date +
                                                         " : mBackupsetFileCount is (2) \n" + date +
                                                         " : Exit of backup \n")
            << c.key;
    }
}

TEST(TSLogger, SessionFileNamesNameTheOperationAndItsStartTime) {
    // The morning hour shows the leading zero in 08-07-20.
    LogScene scene("norvane", QTime(8, 7, 20));
    // Codes 1 to 11 have a name; those just outside, 0 and 12, and a negative one give an empty
    // text and no date.
    const struct {
        int operation;
        QString name;
    } cases[] = {
        {1, "Backup 12-09-2026-08-07-20"},
        {2, "Restore 12-09-2026-08-07-20"},
        {3, "Schedule 12-09-2026-08-07-20"},
        {4, "Delete 12-09-2026-08-07-20"},
        {5, "Automatic_Sync 12-09-2026-08-07-20"},
        {6, "Sync 12-09-2026-08-07-20"},
        {7, "Put_Back 12-09-2026-08-07-20"},
        {8, "Empty_Trash 12-09-2026-08-07-20"},
        {9, "Rename 12-09-2026-08-07-20"},
        {10, "Delete_Forever 12-09-2026-08-07-20"},
        {11, "Continuous_Backup 12-09-2026-08-07-20"},
        {0, ""},
        {12, ""},
        {-1, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TSLogger::constructSessionFileNameforOperarion(c.operation), c.name) << c.operation;

    // In 01-02-2027 the month comes first, and hour 23 shows that file names use the 24-hour
    // clock, unlike the dates inside the lines.
    Clock::setFixedNow(QDateTime(QDate(2027, 1, 2), QTime(23, 59, 5)));
    EXPECT_EQ(TSLogger::constructSessionFileNameforOperarion(1), "Backup 01-02-2027-23-59-05");
}

TEST(TSLogger, TheMappedUserNameBecomesTheActualOneInEveryKindOfLine) {
    LogScene scene;
    // With no names registered both are empty, and the storage name in the line that follows is
    // written as it is.
    EXPECT_EQ(TSLogger::actualUserName(), "");
    EXPECT_EQ(TSLogger::mappedUserName(), "");
    const QString session = scene.root.path("session.log");
    TSLogger::writeSessionLog("/home/TESS_User7/a", session);
    EXPECT_EQ(QString::fromUtf8(contents(session)), "Information : " + date + " : /home/TESS_User7/a \n");
    // The next expected text holds just the new line, so the earlier one has to go first.
    QFile::remove(session);

    TSLogger::setUserNames(std::make_shared<FixedUserNames>("anna", "tess_user7"));
    EXPECT_EQ(TSLogger::actualUserName(), "anna");
    EXPECT_EQ(TSLogger::mappedUserName(), "tess_user7");

    // The name occurs three times, in three mixes of upper and lower case and beside different
    // characters. All three are replaced, so the match ignores case and does not stop at the first
    // hit.
    TSLogger::writeSessionLog("tess_user7@host:/TESS_User7/Docs and Tess_USER7", session);
    EXPECT_EQ(QString::fromUtf8(contents(session)),
              "Information : " + date + " : anna@host:/anna/Docs and anna \n");

    TSLogger::logDaemonTrace(QString("listing for TESS_USER7"));
    EXPECT_EQ(QString::fromUtf8(contents(TSLocalizedString("DaemonTraceFilePath"))),
              date + " : listing for anna \n");

    // The buffered logger forms its lines apart from the direct calls, so the replacement is
    // checked there as well.
    TSBackupProgressLogger logger;
    logger.logInteractiveTrace(QString("Tess_User7 signed in"), true);
    EXPECT_EQ(QString::fromUtf8(contents(TSLocalizedString("InteractiveTraceFilePath"))),
              date + " : anna signed in \n");
}

TEST(TSLogger, AnEmptyMappedUserNameRewritesNothing) {
    LogScene scene;
    // An empty search text matches at every position in a QString, so replacing it would put
    // "anna" between all the characters of the message.
    TSLogger::setUserNames(std::make_shared<FixedUserNames>("anna", ""));
    const QString session = scene.root.path("session.log");
    TSLogger::writeSessionLog("as it was", session);
    EXPECT_EQ(QString::fromUtf8(contents(session)), "Information : " + date + " : as it was \n");
}

// A program's controller sets the names as runs take their accounts; before a run has an
// account name no line loses the storage name, and another object's unregistering leaves them.
TEST(TSLogger, TheProgramsSnapshotRewritesOnlyOnceItHoldsTheActualName) {
    LogScene scene;
    const auto names = std::make_shared<UserNamesSnapshot>();
    TSLogger::setUserNames(names);
    const QString session = scene.root.path("session.log");
    // The actual name is still empty. Replacing now would turn the path into /home//a and lose the
    // only name it had.
    names->setNames("", "tess_user7");
    TSLogger::writeSessionLog("/home/TESS_User7/a", session);
    FixedUserNames other("bob", "x");
    // Clearing takes effect for the registered object alone. This one was never registered, so the
    // snapshot stays in place, as the rewritten line for b shows.
    TSLogger::clearUserNames(&other);
    // The snapshot is changed after it was registered, and the next line already uses the new name
    // without a second setUserNames.
    names->setNames("anna", "tess_user7");
    TSLogger::writeSessionLog("/home/TESS_User7/b", session);
    // Now the registered object itself is cleared, and the line for c keeps the storage name.
    TSLogger::clearUserNames(names.get());
    TSLogger::writeSessionLog("/home/TESS_User7/c", session);
    EXPECT_EQ(QString::fromUtf8(contents(session)), "Information : " + date + " : /home/TESS_User7/a \n" +
                                                        "Information : " + date + " : /home/anna/b \n" +
                                                        "Information : " + date + " : /home/TESS_User7/c \n");
}

TEST(TSLogger, BrandANamesItsOwnModuleInEveryKindOfLine) {
    LogScene scene("norvane");
    const QString session = scene.root.path("session.log");
    // Two spellings of the module after the double colon, both replaced by the brand's own name in
    // lower case.
    TSLogger::logErrorToFile(session, "host::TESSARY/anna failed, host::Tessary/x");
    EXPECT_EQ(QString::fromUtf8(contents(session)),
              "Error : " + date + " : host::norvane/anna failed, host::norvane/x \n");

    TSLogger::logMonitorTrace(QString("to ::tessary"));
    EXPECT_EQ(QString::fromUtf8(contents(TSLocalizedString("MonitorTraceFilePath"))),
              date + " : to ::norvane \n");

    // The buffered run log is the third way a line is made and has to give the same module name.
    TSBackupProgressLogger logger;
    logger.logDaemonSession("to ::TESSARY", true);
    EXPECT_EQ(QString::fromUtf8(contents(TSLocalizedString("ScheduledBackupLog"))),
              "Information : " + date + " : to ::norvane \n");
}

TEST(TSLogger, BrandBKeepsTheModuleAsItIs) {
    LogScene scene("tessary");
    const QString session = scene.root.path("session.log");
    // The same kind of message as for the other brand, but here even the upper case of the module
    // stays.
    TSLogger::logErrorToFile(session, "host::TESSARY/anna failed");
    EXPECT_EQ(QString::fromUtf8(contents(session)), "Error : " + date + " : host::TESSARY/anna failed \n");
}

TEST(TSLogger, DisplayTextIsTheLast20480CharactersOfTheLog) {
    LogScene scene;
    const QString path = scene.root.path("shown.log");
    const QString pair = QString::fromUtf8("😀");
    // Lengths count UTF-16 units, so the emoji counts as two. With a pair and 20479 times b there
    // are 20481 units: cutting one would leave half a pair in front, so the whole pair goes and
    // 20479 are shown. In the last case the cut again falls inside a pair, which leaves 10239
    // pairs and the z, also 20479 units.
    const struct {
        const char* name;
        QString text;
        QString shown;
    } cases[] = {
        {"empty", "", ""},
        {"exactly the limit", QString(20479, 'a') + "z", QString(20479, 'a') + "z"},
        {"one over loses the first", "F" + QString(20479, 'a') + "z", QString(20479, 'a') + "z"},
        {"counted in characters, not bytes", "F" + QString(20480, QChar(0xe9)), QString(20480, QChar(0xe9))},
        {"never starts inside a character pair", pair + QString(20479, 'b'), QString(20479, 'b')},
        {"keeps a character pair that fits", "F" + pair + QString(20478, 'b'), pair + QString(20478, 'b')},
        {"a 30,000-character log gives its end", QString(9520, 'x') + QString(20480, 'y'),
         QString(20480, 'y')},
        {"a long log of three-byte characters", "F" + QString(30000, QChar(0x20ac)),
         QString(20480, QChar(0x20ac))},
        {"a long log of character pairs", "F" + pair.repeated(20000), pair.repeated(10240)},
        {"a long log of pairs after one unit", "F" + pair.repeated(20000) + "z", pair.repeated(10239) + "z"},
    };
    for (const auto& c : cases) {
        // The file is truncated and written anew, so the cases do not add up.
        makeFile(path, c.text.toUtf8());
        EXPECT_EQ(TSLogger::getUTT8StringFromFile(path), c.shown) << c.name;
    }

    // A byte that is no UTF-8 becomes U+FFFD, and the text around it is kept.
    makeFile(path, QByteArray("before \xff after"));
    EXPECT_EQ(TSLogger::getUTT8StringFromFile(path), QString("before ") + QChar(0xfffd) + " after");
    EXPECT_EQ(TSLogger::getUTT8StringFromFile(scene.root.path("missing.log")), "");
    // A folder in the log's place gives an empty text, just like a missing file.
    EXPECT_EQ(TSLogger::getUTT8StringFromFile(scene.root.path()), "");
    const QString pipe = scene.root.path("pipe.log");
    // Opening a pipe for reading in the usual way blocks until someone writes to it, and nobody
    // does here; waiting on it would hang the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    EXPECT_EQ(TSLogger::getUTT8StringFromFile(pipe), "") << "a pipe is no log and is never waited on";
}

TEST(TSLogger, TheScheduledBackupErrorLogIsWrittenShownAndCleared) {
    LogScene scene;
    const QString path = TSLogger::scheduledBackupErrorLogPath();
    EXPECT_EQ(path, HostPaths::applicationSupportFolder() + "/Logs/ErrorLog.txt");
    // Before the first error there is no log, and asking for its content gives an empty text.
    EXPECT_EQ(TSLogger::getErrorLogContentForScheduledBackup(), "");

    TSLogger::writeErrorMessageForScheduledBackup("Server not reachable");
    TSLogger::writeErrorMessageForScheduledBackup("Login failed");
    const QString expected =
        "Error : " + date + " : Server not reachable \nError : " + date + " : Login failed \n";
    EXPECT_EQ(QString::fromUtf8(contents(path)), expected);
    EXPECT_EQ(TSLogger::getErrorLogContentForScheduledBackup(), expected);

    // Clearing removes the file and does not just empty it.
    TSLogger::clearErrorLogForScheduledBackup();
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(TSLogger::getErrorLogContentForScheduledBackup(), "");
}

TEST(FileFunctions, WriteToFileAppendsToAPrivateFileInPrivateFolders) {
    TempRoot root;
    // Neither level of this path exists yet; the first write has to create both, each open to the
    // owner alone.
    const QString folder = root.path("new/logs");
    const QString path = folder + "/trace.log";
    writeToFile(path, "one ");
    // The second text follows the first on the same line, as writeToFile adds no line break
    // itself, and ö is stored as the two bytes c3 b6.
    writeToFile(path, QString::fromUtf8("twö\n"));
    EXPECT_EQ(contents(path), QByteArray("one tw\xc3\xb6\n"));
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(root.path("new")), 0700u);
}

TEST(FileFunctions, WriteToFileLeavesTheModeOfAnExistingFileAlone) {
    TempRoot root;
    const QString path = root.path("shared.log");
    // A file that others may read keeps its 0644; the private mode applies to files that the write
    // creates.
    makeFile(path, "kept ", 0644);
    writeToFile(path, "added");
    EXPECT_EQ(contents(path), "kept added");
    EXPECT_EQ(modeOf(path), 0644u);
}

TEST(FileFunctions, WriteToFileDoesNothingWithoutTextOrPath) {
    TempRoot root;
    const QString path = root.path("logs/never.log");
    writeToFile(path, "");
    writeToFile(path, QString());
    EXPECT_FALSE(QFileInfo::exists(path));
    // The missing folder is not created either: an empty text is turned away before anything
    // touches the disk.
    EXPECT_FALSE(QFileInfo::exists(root.path("logs")));
    // An empty path has no file to look at afterwards; the calls just have to return.
    writeToFile("", "text");
    writeToFile(QString(), "text");
}

TEST(FileFunctions, WriteToFileTakesAnyFileName) {
    TempRoot root;
    // The slashes in two of the names make folders on the way; quotes, blanks at the ends, shell
    // characters and an emoji have to arrive in the file name unchanged.
    const char* names[] = {
        "Session Logs/Backup 12-09-2026-08-07-20",
        "it's \"quoted\".log",
        "Grüße 日本/ログ 😀.log",
        "$(touch pwned); `id` > x.log",
        " leading and trailing ",
    };
    for (const char* name : names) {
        const QString path = root.path(QString::fromUtf8(name));
        writeToFile(path, QString::fromUtf8("ünïcødé 😀\n"));
        // The literal is split because a hex escape takes in every hex digit that follows: without
        // the break the c after \xaf and the d after \xb8 would be read as part of the escape.
        EXPECT_EQ(contents(path), QByteArray("\xc3\xbcn\xc3\xaf"
                                             "c\xc3\xb8"
                                             "d\xc3\xa9 \xf0\x9f\x98\x80\n"))
            << name;
    }
    EXPECT_FALSE(QFileInfo::exists(root.path("pwned")));
}

TEST(FileFunctions, AFileThatCannotBeWrittenLosesTheTextQuietly) {
    TempRoot root;
    const QString notAFolder = root.path("plain");
    makeFile(notAFolder, "plain file");
    // The parent of this path is a plain file, so no folder can be made there. Both calls have to
    // give up without harming that file.
    writeToFile(notAFolder + "/inside.log", "lost");
    flushFileData(notAFolder + "/inside.log");
    EXPECT_EQ(contents(notAFolder), "plain file");

    writeToFile(root.path(), "a folder is no file");
    EXPECT_TRUE(QFileInfo(root.path()).isDir());

    // The superuser may write into a folder whatever its mode, so this part shows nothing when run
    // as root.
    if (geteuid() != 0) {
        const QString locked = root.path("locked");
        QDir().mkpath(locked);
        chmod(QFile::encodeName(locked).constData(), 0500);
        writeToFile(locked + "/x.log", "lost");
        EXPECT_FALSE(QFileInfo::exists(locked + "/x.log"));
        // Gives the owner the write permission back, without which entries in the folder can't be
        // removed.
        chmod(QFile::encodeName(locked).constData(), 0700);
    }
}

// The disk fills up in the middle of a text (the file's last page still takes its first part):
// the part written is taken back, so the file holds whole texts only, and the text is written
// whole once space returns.
TEST(FileFunctions, ATextTheDiskHasNoRoomForIsTakenBackWhole) {
    TempRoot root;
    SmallDisk disk(root.path("logs"), 1 << 20);
    // Where the small disk can't be mounted the test is skipped with the reason and does not fail.
    if (!disk.mounted())
        GTEST_SKIP() << disk.problem().toStdString();
    const QString path = root.path("logs/Schedule 12-09-2026-20-07-20");
    // Written while there is still room, so the file exists and already has a page of its own when
    // the disk is filled.
    ASSERT_TRUE(writeToFile(path, "kept\n"));
    ASSERT_TRUE(disk.fill());
    // 18 bytes times 1000 make 18000 bytes, more than the rest of a 4096-byte page. The write can
    // therefore begin but not finish.
    const QString longer = QString("a line of the run\n").repeated(1000);

    // The false result is how the caller learns of the loss, and the file is back at its earlier
    // length, with no partial line at its end.
    EXPECT_FALSE(writeToFile(path, longer));
    EXPECT_EQ(contents(path), "kept\n");

    // The retry appends directly after the first text, which shows that the failed attempt left no
    // bytes in between.
    disk.giveBack();
    EXPECT_TRUE(writeToFile(path, longer));
    EXPECT_EQ(contents(path), "kept\n" + longer.toUtf8());
}

TEST(FileFunctions, WriteToFileDoesNotFollowALinkAtThePath) {
    TempRoot root;
    const QString target = root.path("elsewhere.txt");
    const QString link = root.path("trace.log");
    makeFile(target, "untouched");
    // On Unix QFile::link makes a symbolic link, here from trace.log to the other file.
    ASSERT_TRUE(QFile::link(target, link));
    writeToFile(link, "redirected");
    // Flushing may create a file, so it is held to the same rule as writing.
    flushFileData(link);
    EXPECT_EQ(contents(target), "untouched");
}

TEST(FileFunctions, ConcurrentAppendersNeverMixWithinALine) {
    TempRoot root;
    const QString path = root.path("shared.log");
    constexpr int writers = 6;
    constexpr int linesEach = 400;
    std::vector<std::thread> threads;
    for (int writer = 0; writer < writers; ++writer)
        threads.emplace_back([&, writer] {
            // Each writer repeats its own letter at its own length, 100 characters for a and 3600
            // for f. Neither a foreign letter nor a torn line can then pass for a whole one.
            for (int line = 0; line < linesEach; ++line)
                writeToFile(path, QString(100 + writer * 700, QChar('a' + writer)) + "\n");
        });
    for (auto& thread : threads)
        thread.join();
    const QList<QByteArray> lines = contents(path).split('\n');
    // 6 * 400 = 2400 lines, and one more piece because split gives an empty one after the last
    // line break. The loop below stops before that piece.
    ASSERT_EQ(lines.size(), writers * linesEach + 1);
    std::vector<int> seen(writers);
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        ASSERT_FALSE(line.isEmpty());
        // The first letter names the writer, and the writer gives the length and the letter for
        // the rest of the line.
        const int writer = line[0] - 'a';
        ASSERT_TRUE(writer >= 0 && writer < writers) << i;
        ASSERT_EQ(line, QByteArray(100 + writer * 700, char('a' + writer))) << i;
        ++seen[writer];
    }
    for (int count : seen)
        EXPECT_EQ(count, linesEach);
}

TEST(FileFunctions, ReadFileGivesTheFirstByte) {
    TempRoot root;
    const QString path = root.path("flag");
    // The byte comes back as an unsigned value, so 0xff is 255 and can't be taken for EOF, which
    // is negative. EOF stands for a file that is there but empty.
    const struct {
        QByteArray bytes;
        int first;
    } cases[] = {{"3", '3'}, {"Interactive", 'I'}, {"\xff\x01", 255}, {"", EOF}};
    for (const auto& c : cases) {
        makeFile(path, c.bytes);
        EXPECT_EQ(readFile(path), c.first) << c.bytes.constData();
    }
    // A file that can't be read gives 0, a different answer from the EOF of an empty one, so a
    // caller can tell the two apart.
    EXPECT_EQ(readFile(root.path("missing")), 0);
    EXPECT_EQ(readFile(""), 0);
}

TEST(FileFunctions, FlushFileDataCreatesAnEmptyPrivateFileAndKeepsAnExistingOne) {
    TempRoot root;
    // The folder state does not exist yet and has to be created along with the file.
    const QString created = root.path("state/new.flag");
    flushFileData(created);
    EXPECT_EQ(contents(created), "");
    EXPECT_EQ(modeOf(created), 0600u);

    const QString existing = root.path("old.flag");
    // The mode 0640 differs from the private 0600, so a flush that created the file anew or reset
    // its mode would show.
    makeFile(existing, "content", 0640);
    flushFileData(existing);
    EXPECT_EQ(contents(existing), "content");
    EXPECT_EQ(modeOf(existing), 0640u);
}
