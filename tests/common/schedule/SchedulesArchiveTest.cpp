/*
 * Checks the archive that stores the list of scheduled jobs: its format, its file modes, its lock,
 * and what happens when the file is damaged, too large or written by several processes. The
 * SchedulesArchive tests are the ones to run. Some of them start this same program again through
 * startChild, with a filter that names one SchedulesArchiveChild test and a variable that lets it
 * run instead of being skipped. Parent and child share no data but the archive under the parent's
 * TempRoot, so both build their expected jobs from the same fixed functions. The raw file helpers
 * go around the lock on purpose, to plant damage and to compare bytes.
 */
#include "SchedulesArchive.h"
#include "FileLock.h"
#include "FileSizeLimit.h"
#include "KeyedArchive.h"
#include "PropertyList.h"
#include "SizeBoundCase.h"
#include "TSScheduleItem.h"
#include "TempRoot.h"
#include "TraceCapture.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <sys/stat.h>

namespace {

// The tests below run this test program again as their child processes; the child runs one
// of the SchedulesArchiveChild tests, chosen by the filter and told its job by this variable.
const char* const childVariable = "NORVANE_SCHEDULES_CHILD";

// Several jobs whose values differ in every key, with fixed times in whole seconds.
QList<NorvaneScheduleItem> sampleSchedules() {
    // Has to give equal lists on each call and in each process, because a child compares the
    // archive with its own copy.
    QList<NorvaneScheduleItem> items;
    for (int i = 0; i < 5; ++i) {
        NorvaneScheduleItem item;
        item.setScheduleType(i % 2);
        item.setScheduleTime(
            QDateTime(QDate(2024, 1 + i, 28 + i % 3), QTime(i * 5, 59, 59), Qt::UTC).toLocalTime());
        item.setFrequency(i + 1);
        // Gives 0, 1, 2, 3, 0 over the five jobs.
        item.setStatus(i % 4);
        // A letter outside ASCII, so a loss of encoding on the way to the file and back would
        // show.
        item.setDestination(QString("Destination \u00e9 %1").arg(i));
        item.setUsername(QString("user%1").arg(i));
        item.setNorvaneUserName(QString("login%1@example.com").arg(i));
        item.setUserAtServer(QString("user%1@s%1.example.net").arg(i));
        item.setServerName(QString("s%1.example.net").arg(i));
        // Characters above ASCII as well. The first one differs from job to job, running from
        // U+00C2 to U+00CA.
        item.setPassword(QString(QChar(0xC2 + 2 * i)) + "\u00c4\u00c6");
        // Holds characters that have a meaning in XML, so they must come back unharmed whatever
        // form the file has.
        item.setProcessReferenceFile(QString("/home/u/set <%1> & 'x'.plist").arg(i));
        // The first job has a null string here, which covers a value that is not set.
        item.setEmailids(i ? QString("a%1@example.com,b@example.com").arg(i) : QString());
        item.setQuotaServerName(QString("quota%1.example.net").arg(i));
        // These three switches take the three bits of i, so two of them swapped by mistake would
        // show. Job 4, for instance, has only sendEmailNotification set.
        item.setDisplayDesktopNotification(i & 1);
        item.setShouldStartMissedScheduleBackup(i & 2);
        item.setSendEmailNotification(i & 4);
        item.setSSL(i % 2 ? "YES" : "NO");
        item.setScheduleTimeSettings(i * 3);
        // Job 1 gets {1, 5}, job 3 gets {3, 3}, a day listed twice, and job 4 the whole week.
        item.setSelectedDaysForSchedule(i == 4 ? QList<int>{0, 1, 2, 3, 4, 5, 6} : QList<int>{i, 6 - i});
        // The same bits turned round, so each of these switches is the opposite of its counterpart
        // above.
        item.setSendLogExtract(!(i & 1));
        item.setNotifyOnFailure(!(i & 2));
        item.setIsAutoSyncEnabled(!(i & 4));
        items.append(item);
    }
    return items;
}

// A list big enough that writing it takes a while, so that a kill lands in the middle.
QList<NorvaneScheduleItem> bigSchedules(const QString& prefix) {
    // The jobs differ only in the number after the prefix. Lists made with different prefixes have
    // no job in common, so a mix of two writes could not pass for either.
    QList<NorvaneScheduleItem> items;
    NorvaneScheduleItem item = sampleSchedules().at(3);
    for (int i = 0; i < 600; ++i) {
        item.setUsername(prefix + QString::number(i));
        items.append(item);
    }
    return items;
}

// Taken from the running process itself, so it holds whatever the working directory or the way the
// program was called.
QString ownProgram() {
    return QFileInfo("/proc/self/exe").canonicalFilePath();
}

// Starts one child test by name. The child gets the parent's whole environment plus its job and
// the extra variables, and makes no TempRoot of its own, so it must reach the parent's archive.
// The returned object owns the process.
std::unique_ptr<QProcess> startChild(const QString& test, const QString& job,
                                     const QMap<QString, QString>& extra = {}) {
    auto child = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(childVariable, job);
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        environment.insert(it.key(), it.value());
    child->setProcessEnvironment(environment);
    // Error output joins standard output, so a failing child's messages all appear in the text
    // childPassed reports.
    child->setProcessChannelMode(QProcess::MergedChannels);
    child->start(ownProgram(), {"--gtest_filter=SchedulesArchiveChild." + test});
    EXPECT_TRUE(child->waitForStarted(10000));
    return child;
}

// True when the child ran its test to a pass (not skipped, not failed).
bool childPassed(QProcess& child) {
    EXPECT_TRUE(child.waitForFinished(60000));
    const QByteArray output = child.readAll();
    // Exit code 0 alone proves little: a test program also ends with 0 when its filter matches
    // nothing or its test was skipped. The output must therefore name one passed test and no
    // skipped one.
    const bool passed = child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0 &&
                        output.contains("[  PASSED  ] 1 test") && !output.contains("SKIPPED");
    if (!passed)
        ADD_FAILURE() << output.toStdString();
    return passed;
}

// Waits for a line of the child's output (its test framework prints lines of its own first).
bool waitForLine(QProcess& child, const QByteArray& line) {
    // One limit for the whole wait, not a new one for each line.
    QDeadlineTimer deadline(30000);
    for (;;) {
        // Lines already buffered are used up first, since waiting for new data would not report
        // them. Further down, a wait that ends without data, by timeout or because the child is
        // gone, gives false.
        while (child.canReadLine())
            if (child.readLine().trimmed() == line)
                return true;
        if (deadline.hasExpired() || !child.waitForReadyRead(int(deadline.remainingTime())))
            return false;
    }
}

// In an ordinary run the variable is not set and matches no job, so the child tests skip
// themselves.
bool isChild(const char* job) {
    return qgetenv(childVariable) == job;
}

// Keeps the permission bits and drops the file type, so the result compares directly with 0600. A
// missing file gives 0, because the structure starts zeroed.
int modeOf(const QString& path) {
    struct stat status {};
    ::stat(QFile::encodeName(path).constData(), &status);
    return int(status.st_mode & 07777);
}

// Rewrites the file in place, without the lock and without a rename. A failed ASSERT leaves this
// function only; the calling test goes on.
void writeRaw(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// A file that is missing or cannot be opened gives the same empty bytes as an empty one.
QByteArray readRaw(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList usernames(const QList<NorvaneScheduleItem>& items) {
    QStringList names;
    for (const NorvaneScheduleItem& item : items)
        names.append(item.username());
    return names;
}

} // namespace

// Child jobs: each runs only when a test below started it.

TEST(SchedulesArchiveChild, ChecksTheSample) {
    if (!isChild("check"))
        GTEST_SKIP() << "runs only as a child of the cross-process tests";
    // The expected jobs are built anew here; nothing but the file came from the parent.
    EXPECT_EQ(SchedulesArchive::read(), sampleSchedules());
}

TEST(SchedulesArchiveChild, WritesTheSample) {
    if (!isChild("write"))
        GTEST_SKIP() << "runs only as a child of the cross-process tests";
    // Replaces whatever list is stored, which the re-read test uses to play another program.
    EXPECT_TRUE(SchedulesArchive::write(sampleSchedules()));
}

TEST(SchedulesArchiveChild, WritesWithoutEnd) {
    if (!isChild("churn"))
        GTEST_SKIP() << "runs only as a child of the kill test";
    // Built before "ready" is printed, so the parent's delays are spent on writing and not on
    // preparing the lists.
    const QList<NorvaneScheduleItem> lists[] = {bigSchedules("a"), bigSchedules("b")};
    std::printf("ready\n");
    // Output to a pipe is held back in a buffer. Without the flush the parent would not see the
    // line in time.
    std::fflush(stdout);
    // Ends by the parent's kill; the bound only keeps a forgotten child from staying.
    for (int round = 1; round < 2000; ++round)
        ASSERT_TRUE(SchedulesArchive::write(lists[round % 2]));
}

TEST(SchedulesArchiveChild, AppendsUnderTheLock) {
    if (!isChild("append"))
        GTEST_SKIP() << "runs only as a child of the concurrent-update test";
    // A letter for each child, so the names "p-0" to "p-19" tell whose jobs arrived.
    const QString writer = qEnvironmentVariable("NORVANE_SCHEDULES_WRITER");
    for (int i = 0; i < 20; ++i) {
        QString error;
        // The long limit leaves room for the other children, which compete for the same lock.
        ASSERT_TRUE(SchedulesArchive::update(
            [&](QList<NorvaneScheduleItem>& items) {
                NorvaneScheduleItem item;
                item.setUsername(writer + "-" + QString::number(i));
                items.append(item);
                // Widens the window between the re-read and the write.
                QThread::msleep(1);
                return true;
            },
            &error, std::chrono::seconds(30)))
            << error.toStdString();
    }
}

TEST(SchedulesArchive, LiesAtTheConfiguredPathWithPrivateModes) {
    TempRoot root;
    const QString path = SchedulesArchive::path();
    EXPECT_EQ(path, NorvaneScheduleItem::pathForApplicationFile());
    EXPECT_TRUE(path.startsWith(root.path()));
    // A missing archive is an ordinary state and reads as no jobs.
    EXPECT_TRUE(SchedulesArchive::read().isEmpty()) << "no archive yet";

    ASSERT_TRUE(SchedulesArchive::write(sampleSchedules()));
    EXPECT_EQ(modeOf(path), 0600);
    EXPECT_EQ(modeOf(QFileInfo(path).path()), 0700);
    // The lock is a file of its own beside the archive, so the archive can be replaced while the
    // lock is held.
    EXPECT_EQ(modeOf(path + ".lock"), 0600);
    EXPECT_EQ(SchedulesArchive::read(), sampleSchedules());
    // Goes one layer below, because the class name in the file is not visible in the items read()
    // returns.
    const std::optional<QVariantList> stored = KeyedArchive::readArray(path, "Schedules");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->first().value<ArchivedObject>().className(), "NorvaneScheduleItem");

    // An empty list is a valid content: it is stored and read like any other.
    ASSERT_TRUE(SchedulesArchive::write({}));
    EXPECT_TRUE(SchedulesArchive::read().isEmpty());
}

TEST(SchedulesArchive, AnotherProcessReadsEveryKeyWritten) {
    TempRoot root;
    ASSERT_TRUE(SchedulesArchive::write(sampleSchedules()));
    // A new process has nothing but the file to go by, so values kept in this one's memory cannot
    // hide a key that was not written.
    auto child = startChild("ChecksTheSample", "check");
    EXPECT_TRUE(childPassed(*child));
}

// The other direction: the file comes from a process that has ended, and this one has not written
// to it.
TEST(SchedulesArchive, ReadsEveryKeyAnotherProcessWrote) {
    TempRoot root;
    auto child = startChild("WritesTheSample", "write");
    ASSERT_TRUE(childPassed(*child));
    EXPECT_EQ(SchedulesArchive::read(), sampleSchedules());
}

TEST(SchedulesArchive, OlderRecordsAmongCurrentOnesBecomeCurrentItems) {
    TempRoot root;
    TraceCapture trace;
    NorvaneScheduleItem current = sampleSchedules().at(1);
    const QDateTime time(QDate(2022, 6, 1), QTime(7, 0, 0), Qt::UTC);
    // The library's record written before the report switches existed.
    const ArchivedObject library{{"TSScheduleItem", "NSObject"},
                                 {{"scheduleType", 0},
                                  {"scheduleTime", time},
                                  {"frequency", 5},
                                  {"status", 0},
                                  {"destination", "My Norvane"},
                                  {"username", "lib"},
                                  {"norvaneUserName", "lib.login"},
                                  {"emailids", ""},
                                  {"displayDesktopNotification", true},
                                  {"shouldStartMissedScheduleBackup", false},
                                  {"sendEmailNotification", true},
                                  {"userAtServer", "lib@s"},
                                  {"serverName", "s"},
                                  {"quotaServerName", "q"},
                                  {"password", "\u00c2"},
                                  {"processReferenceFile", "/ref"},
                                  {"isUseSSL", true},
                                  {"scheduleTimeSettings", 2},
                                  {"selectedDaysForSchedule", QVariantList{1, 3}}}};
    // The monitor's record and the application's record.
    ArchivedObject monitor = library;
    // Differs from the library's record in its name and the two report switches.
    monitor.fields["username"] = "mon";
    monitor.fields["notifyOnFailure"] = true;
    monitor.fields["sendLogExtract"] = true;
    ArchivedObject application = library;
    // This record lacks the login altogether, which has to read as an empty string and not cost
    // the whole job.
    application.fields.remove("norvaneUserName");
    application.fields["username"] = "app";
    application.fields["isAutoSyncEnabled"] = true;
    // A class the archive does not know. It and the plain text below are passed over, and the
    // elements after them must still be read.
    const ArchivedObject stranger{{"NVScheduleNote", "NSObject"}, {{"text", "x"}}};
    ASSERT_TRUE(KeyedArchive::writeArray(SchedulesArchive::path(), "Schedules",
                                         {QVariant::fromValue(current.encodeWithCoder()),
                                          QVariant::fromValue(library), QVariant::fromValue(stranger),
                                          QVariant("a text"), QVariant::fromValue(monitor),
                                          QVariant::fromValue(application)}));

    const QList<NorvaneScheduleItem> items = SchedulesArchive::read();
    // Six elements went in and four come out, in their stored order.
    ASSERT_EQ(usernames(items).join(",").toStdString(), "user1,lib,mon,app");
    EXPECT_EQ(items[0], current);
    for (const NorvaneScheduleItem& older : items.mid(1)) {
        SCOPED_TRACE(older.username().toStdString());
        EXPECT_EQ(older.scheduleTime(), time);
        EXPECT_EQ(older.frequency(), 5);
        EXPECT_EQ(older.selectedDaysForSchedule(), QList<int>({1, 3}));
        EXPECT_EQ(older.scheduleTimeSettings(), 2);
        EXPECT_TRUE(older.isUseSSL());
        EXPECT_EQ(older.password(), "\u00c2");
        // A key missing from a record reads as false, so the report switches are on for "mon"
        // alone and automatic sync for "app" alone.
        EXPECT_EQ(older.sendLogExtract(), older.username() == "mon");
        EXPECT_EQ(older.notifyOnFailure(), older.username() == "mon");
        EXPECT_EQ(older.isAutoSyncEnabled(), older.username() == "app");
    }
    EXPECT_EQ(items[3].norvaneUserName(), QString());
    // Each element passed over leaves its reason in the trace: one by its class name, the other as
    // no object.
    EXPECT_TRUE(trace.contains("NVScheduleNote"));
    EXPECT_TRUE(trace.contains("not an object"));

    // The next change stores them as current records.
    ASSERT_TRUE(SchedulesArchive::update([](QList<NorvaneScheduleItem>&) { return true; }));
    const std::optional<QVariantList> stored = KeyedArchive::readArray(SchedulesArchive::path(), "Schedules");
    ASSERT_TRUE(stored);
    // The two foreign elements are gone now, since the list is written from the items that were
    // read.
    ASSERT_EQ(stored->size(), 4);
    for (const QVariant& element : *stored)
        EXPECT_EQ(element.value<ArchivedObject>().className(), "NorvaneScheduleItem");
    EXPECT_EQ(SchedulesArchive::read(), items);
}

TEST(SchedulesArchive, DamagedArchiveReadsAsEmptyWithATraceLine) {
    TempRoot root;
    const QString path = SchedulesArchive::path();
    ASSERT_TRUE(SchedulesArchive::write(sampleSchedules()));
    const QByteArray good = readRaw(path);
    // Two cut files, plain garbage, a binary property list's header with nonsense after it, an
    // empty file, and a sound property list that is no keyed archive. The count 12 of the garbage
    // takes in the zero that ends the literal.
    const QByteArray damages[] = {
        good.left(good.size() / 2),
        good.left(40),
        QByteArray("garbage \x01\x02\x03", 12),
        QByteArray("bplist00") + QByteArray(64, '\xff'),
        QByteArray(),
        PropertyList::toData(QVariantMap{{"Schedules", QVariantList{1, 2}}}),
    };
    for (const QByteArray& damaged : damages) {
        // A new capture for each file, so a line from the damage before cannot satisfy the check.
        TraceCapture trace;
        writeRaw(path, damaged);
        EXPECT_TRUE(SchedulesArchive::read().isEmpty()) << damaged.left(20).toStdString();
        EXPECT_TRUE(trace.contains("Schedules archive damaged")) << damaged.left(20).toStdString();
    }
}

// The daemon reads the archive every five seconds: a damaged file is said once, and again only
// when the file has changed, whether rewritten in place or replaced.
TEST(SchedulesArchive, ADamagedArchiveIsSaidOncePerChangeOfTheFile) {
    TempRoot root;
    const QString path = SchedulesArchive::path();
    ASSERT_TRUE(SchedulesArchive::write(sampleSchedules()));
    const QByteArray good = readRaw(path);
    // Counts the lines about damage, leaving out what the layers below add.
    const auto sayings = [](const TraceCapture& trace) {
        return trace.lines().filter("Schedules archive damaged").size();
    };
    TraceCapture trace;
    writeRaw(path, good.left(good.size() / 2));
    EXPECT_TRUE(SchedulesArchive::read().isEmpty());
    // Everything the first read said, lower layers included. The three reads after it may add
    // nothing.
    const QStringList firstCheck = trace.lines();
    for (int check = 0; check < 3; ++check)
        EXPECT_TRUE(SchedulesArchive::read().isEmpty());
    EXPECT_EQ(sayings(trace), 1);
    EXPECT_EQ(trace.lines(), firstCheck) << "the reasons of the layers below are said once too";

    // Another length than before, in the same file. Of the two reads that follow, the first speaks
    // and the second stays silent.
    writeRaw(path, good.left(good.size() / 3));
    SchedulesArchive::read();
    SchedulesArchive::read();
    EXPECT_EQ(sayings(trace), 2) << "rewritten in place";

    // Has the same bytes and length as the file it replaces, so neither size nor content can give
    // the change away.
    const QString replacement = path + ".new";
    writeRaw(replacement, good.left(good.size() / 3));
    // The system's rename puts the new file in place of the old one; QFile::rename refuses when
    // the target exists.
    ASSERT_EQ(::rename(QFile::encodeName(replacement).constData(), QFile::encodeName(path).constData()), 0);
    SchedulesArchive::read();
    EXPECT_EQ(sayings(trace), 3) << "replaced by a file of the same size";

    // A sound archive ends the complaints: the count stays at three.
    ASSERT_TRUE(SchedulesArchive::write(sampleSchedules()));
    EXPECT_EQ(SchedulesArchive::read(), sampleSchedules());
    EXPECT_EQ(sayings(trace), 3);
}

TEST(SchedulesArchive, WrongKeyOrWrongRootReadsAsEmpty) {
    TempRoot root;
    const QString path = SchedulesArchive::path();
    // A sound archive whose list lies under another key, so the jobs are there but not where they
    // are looked for.
    ASSERT_TRUE(KeyedArchive::writeArray(path, "Other",
                                         {QVariant::fromValue(NorvaneScheduleItem().encodeWithCoder())}));
    EXPECT_TRUE(SchedulesArchive::read().isEmpty());
}

TEST(SchedulesArchive, KillDuringWritesLeavesTheOldOrTheNewArchive) {
    TempRoot root;
    const QList<NorvaneScheduleItem> lists[] = {bigSchedules("a"), bigSchedules("b")};
    // Gives the first child something whole to replace, so even a kill before its first write has
    // a valid outcome.
    ASSERT_TRUE(SchedulesArchive::write(lists[0]));
    // Kill moments spread over the first write cycles (one takes some hundred milliseconds).
    for (int delayMs : {0, 15, 35, 60, 90, 125, 165, 210, 260, 320}) {
        auto child = startChild("WritesWithoutEnd", "churn");
        ASSERT_TRUE(waitForLine(*child, "ready"));
        QThread::msleep(ulong(delayMs));
        // The child cannot catch this signal, so it gets no chance to finish or tidy up a write.
        child->kill();
        ASSERT_TRUE(child->waitForFinished(10000));
        // Shows that the kill really hit a running child. One that failed or finished by itself
        // would end normally and prove nothing.
        EXPECT_EQ(child->exitStatus(), QProcess::CrashExit);

        TraceCapture trace;
        const QList<NorvaneScheduleItem> items = SchedulesArchive::read();
        // A damaged archive also reads as an empty list, but with a trace line, so silence here
        // rules out a broken file.
        EXPECT_TRUE(trace.lines().isEmpty()) << "broken archive after a kill at " << delayMs << " ms";
        EXPECT_TRUE(items == lists[0] || items == lists[1]) << delayMs << " ms";
    }
}

TEST(SchedulesArchive, WriteReplacesTheFileInOneStep) {
    TempRoot root;
    const QString path = SchedulesArchive::path();
    ASSERT_TRUE(SchedulesArchive::write(sampleSchedules()));
    const QByteArray old = readRaw(path);
    QFile reader(path);
    ASSERT_TRUE(reader.open(QIODevice::ReadOnly));

    // Nothing has been taken from the reader yet, so all the bytes it gives below are fetched
    // after the replacement.
    ASSERT_TRUE(SchedulesArchive::write(bigSchedules("n")));
    // A reader that opened the archive before the write still reads the whole old file: the
    // new one was put in place by a rename, never written over the old.
    EXPECT_EQ(reader.readAll(), old);
    EXPECT_EQ(SchedulesArchive::read(), bigSchedules("n"));
}

TEST(SchedulesArchive, ConcurrentUpdatesOfSeveralProcessesAllKeepTheirChange) {
    TempRoot root;
    // All three are started before the first is waited for, so that their updates overlap. There
    // is no archive yet, so the first update begins with an empty list.
    std::vector<std::unique_ptr<QProcess>> children;
    for (const char* writer : {"p", "q", "r"})
        children.push_back(
            startChild("AppendsUnderTheLock", "append", {{"NORVANE_SCHEDULES_WRITER", writer}}));
    for (auto& child : children)
        EXPECT_TRUE(childPassed(*child));

    // The order in which the writers took turns differs from run to run, so both lists are sorted.
    // As text "p-10" comes before "p-2", which does no harm since both sides sort alike. All 3 *
    // 20 = 60 names must be there; a lost update would drop some.
    QStringList names = usernames(SchedulesArchive::read());
    names.sort();
    QStringList expected;
    for (const char* writer : {"p", "q", "r"})
        for (int i = 0; i < 20; ++i)
            expected.append(QString("%1-%2").arg(writer).arg(i));
    expected.sort();
    EXPECT_EQ(names.join(",").toStdString(), expected.join(",").toStdString());
}

TEST(SchedulesArchive, UpdateRereadsWhatAnotherWriterStored) {
    TempRoot root;
    // Two jobs now; the child then stores all five.
    ASSERT_TRUE(SchedulesArchive::write(sampleSchedules().mid(0, 2)));
    const QList<NorvaneScheduleItem> mine = SchedulesArchive::read();
    // Another program adds a job after this one read the list.
    auto child = startChild("WritesTheSample", "write");
    ASSERT_TRUE(childPassed(*child));

    // The change is applied to the five jobs in the file, not to the two read earlier, which would
    // have lost three.
    ASSERT_TRUE(SchedulesArchive::update([](QList<NorvaneScheduleItem>& items) {
        items[0].setStatus(1);
        return true;
    }));
    QList<NorvaneScheduleItem> expected = sampleSchedules();
    expected[0].setStatus(1);
    EXPECT_EQ(mine.size(), 2);
    EXPECT_EQ(SchedulesArchive::read(), expected);
}

TEST(SchedulesArchive, UpdateThatChangesNothingDoesNotWrite) {
    TempRoot root;
    bool called = false;
    // Returning false means that there is nothing to store. The update still succeeds, and no file
    // appears where none was.
    ASSERT_TRUE(SchedulesArchive::update([&](QList<NorvaneScheduleItem>& items) {
        called = true;
        EXPECT_TRUE(items.isEmpty());
        return false;
    }));
    EXPECT_TRUE(called);
    EXPECT_FALSE(QFile::exists(SchedulesArchive::path()));
}

TEST(SchedulesArchive, LockHeldElsewhereMakesTheChangeFailWithoutWriting) {
    TempRoot root;
    ASSERT_TRUE(SchedulesArchive::write(sampleSchedules()));
    const QByteArray before = readRaw(SchedulesArchive::path());
    FileLock other(SchedulesArchive::path());
    // Held by another lock object in this process, which shuts out the calls below just as another
    // program would.
    ASSERT_TRUE(other.tryLock());

    QString error;
    bool called = false;
    // Would empty the archive if it ever ran, so both the flag and the bytes compared below would
    // give it away.
    const auto change = [&](QList<NorvaneScheduleItem>& items) {
        called = true;
        items.clear();
        return true;
    };
    EXPECT_FALSE(SchedulesArchive::update(change, &error, std::chrono::milliseconds(50)));
    EXPECT_TRUE(error.contains("not changed")) << error.toStdString();
    // Already set, so the next attempt is to be given up without waiting out its 60 seconds.
    std::atomic_bool stop{true};
    EXPECT_FALSE(SchedulesArchive::update(change, &error, std::chrono::seconds(60), &stop));
    EXPECT_FALSE(SchedulesArchive::write({}, &error, std::chrono::milliseconds(50)));
    EXPECT_FALSE(called);
    EXPECT_EQ(readRaw(SchedulesArchive::path()), before);

    other.unlock();
    // The same change passes once the lock is free, so the refusals above were due to the lock
    // alone.
    EXPECT_TRUE(SchedulesArchive::update(change, &error, std::chrono::milliseconds(50)));
    EXPECT_TRUE(SchedulesArchive::read().isEmpty());
}

TEST(SchedulesArchive, ChangeThatWritesAgainIsRefusedAtOnce) {
    TempRoot root;
    ASSERT_TRUE(SchedulesArchive::write(sampleSchedules()));
    // Starts as true, so the check below fails if the inner write is never reached.
    bool innerResult = true;
    QString innerError;
    ASSERT_TRUE(SchedulesArchive::update([&](QList<NorvaneScheduleItem>& items) {
        // The lock is held by the very update that is running this change, so waiting for it could
        // not end well; the inner call is refused with its own message. Had it gone through, the
        // archive would have been emptied.
        innerResult = SchedulesArchive::write({}, &innerError);
        items.removeFirst();
        return true;
    }));
    EXPECT_FALSE(innerResult);
    EXPECT_TRUE(innerError.contains("inside its own change"));
    // The outer change is not spoiled by the refused inner one: it stores the list without its
    // first job.
    EXPECT_EQ(SchedulesArchive::read(), sampleSchedules().mid(1));
}

// A damaged archive still holds the user's jobs: a change of it is refused, and a whole new
// list keeps the damaged file beside it instead of writing over it.
TEST(SchedulesArchive, AnArchiveThatCannotBeReadIsNeverWrittenOver) {
    // Functions instead of fixed bytes, because half of an archive can be cut only once it has
    // been written.
    const QList<std::pair<const char*, std::function<QByteArray(const QByteArray&)>>> damages = {
        {"cut in half", [](const QByteArray& good) { return good.left(good.size() / 2); }},
        {"garbage", [](const QByteArray&) { return QByteArray("garbage \x01\x02\x03", 12); }},
        {"emptied", [](const QByteArray&) { return QByteArray(); }},
        {"not an archive",
         [](const QByteArray&) {
             return PropertyList::toData(QVariantMap{{"Schedules", QVariantList{1, 2}}});
         }},
    };
    for (const auto& [name, damage] : damages) {
        // A new root for each damage, so a ".damaged" file left by the case before cannot be taken
        // for this one's.
        TempRoot root;
        const QString path = SchedulesArchive::path();
        ASSERT_TRUE(SchedulesArchive::write(bigSchedules("job").mid(0, 10)));
        const QByteArray damaged = damage(readRaw(path));
        writeRaw(path, damaged);

        TraceCapture trace;
        bool changeCalled = false;
        QString error;
        // Refused before the change is called. Given an empty list instead, the change would add
        // one job and the update would store that over the user's ten.
        EXPECT_FALSE(SchedulesArchive::update(
            [&](QList<NorvaneScheduleItem>& items) {
                changeCalled = true;
                items.append(NorvaneScheduleItem());
                return true;
            },
            &error))
            << name;
        EXPECT_FALSE(changeCalled) << name;
        EXPECT_TRUE(error.contains("could not be read") && error.contains(path)) << error.toStdString();
        EXPECT_EQ(readRaw(path), damaged) << name;
        // A refused change leaves no copy beside the archive; keeping one is the business of a
        // write that replaces it.
        EXPECT_FALSE(QFileInfo::exists(path + ".damaged")) << name;

        NorvaneScheduleItem fresh;
        fresh.setUsername("fresh");
        // A whole new list does not depend on the old content, so it may be stored. The damaged
        // bytes must then be found unchanged in the file beside it.
        ASSERT_TRUE(SchedulesArchive::write({fresh})) << name;
        EXPECT_EQ(readRaw(path + ".damaged"), damaged) << name;
        EXPECT_EQ(usernames(SchedulesArchive::read()), QStringList{"fresh"}) << name;
        EXPECT_TRUE(trace.contains("kept as " + path + ".damaged")) << name;
    }
}

// The archive's size is checked before a byte of it is read: a file larger than any archive of
// jobs (a damaged one of 50 MB, or a sound one padded past the bound) is refused unread and never
// written over; one just under the bound is read as usual.
TEST(SchedulesArchive, AnArchiveLargerThanAnyRealOneIsRefusedUnreadAndNeverWrittenOver) {
    const QList<NorvaneScheduleItem> items = sampleSchedules();
    // The cases lie on both sides of the size limit. The read flag tells whether a file of that
    // size is still accepted, and size is its length after growing.
    for (const SizeBoundCase& c : SizeBoundCase::around(FileSizeLimit::kSchedulesArchive)) {
        SCOPED_TRACE(c.name);
        TempRoot root;
        const QString path = SchedulesArchive::path();
        ASSERT_TRUE(SchedulesArchive::write(items));
        // Starts from a sound archive with the sample jobs, so a case under the limit must still
        // give back exactly those.
        ASSERT_TRUE(c.grow(path));

        TraceCapture trace;
        EXPECT_EQ(SchedulesArchive::read(), c.read ? items : QList<NorvaneScheduleItem>());
        // Accepted sizes end here; what follows is about refusal.
        if (c.read)
            continue;
        EXPECT_TRUE(trace.contains(QString("is of %1 bytes, larger than any such file").arg(c.size)))
            << trace.lines().join('\n').toStdString();
        // Would leave a small, empty archive if it were carried out, which the unchanged size
        // below rules out.
        EXPECT_FALSE(SchedulesArchive::update([](QList<NorvaneScheduleItem>& stored) {
            stored.clear();
            return true;
        }));
        EXPECT_EQ(QFileInfo(path).size(), c.size);
    }
}
