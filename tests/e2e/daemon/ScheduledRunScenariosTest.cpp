// Scheduled runs of the daemon program against the transfer tool and the stand-in storage service,
// for a classic and an Orka account: a large tree of awkward names arrives whole; every class of
// transfer error ends the way the user is told; a cancel or a cut-off in the middle of a run
// leaves nothing running and the next run completes; a daemon stopped by the service manager in
// the middle of a run ends it in order; a daemon killed in the middle of a run takes its
// transfers with it, and when it starts again runs the interrupted job to its end.
#include "Clock.h"
#include "DaemonWorld.h"
#include "FMDatabase.h"
#include "FMResultSet.h"
#include "HostPaths.h"
#include "PropertyList.h"
#include "SchedulesArchive.h"
#include "StandinWorld.h"
#include "TSLocalizedString.h"
#include "tessaryExtension.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <memory>
#include <ostream>

#include <sys/stat.h>

namespace {

enum class Kind { Classic, Orka };

const QString kUser = QStringLiteral("alice");
constexpr int kDaily = 2;

QString accountFile(const char* key) {
    return QDir::cleanPath(TSLocalizedString(key).replace("%@", kUser));
}

QByteArray sha256(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "missing";
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result().toHex();
}

// The local files whose stored copy is missing or differs, at most a few of them.
QStringList differingFiles(const StandinWorld& world, const QStringList& files) {
    QStringList differing;
    for (const QString& file : files) {
        if (sha256(world.stored(kUser, file)) != sha256(file))
            differing << file;
        if (differing.size() == 5)
            break;
    }
    return differing;
}

// The backed-up files of the account; the run's session records go to a log folder of their own.
int storedFileCount(const StandinWorld& world) {
    int count = 0;
    const QString logs = world.storage() + "/data/" + kUser + "/backup_restore_logs_do_not_delete/";
    QDirIterator it(world.storage() + "/data/" + kUser, QDir::Files | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        if (!it.next().startsWith(logs))
            ++count;
    }
    return count;
}

QString text(const QStringList& lines) {
    return lines.join('\n');
}

class ScheduledRunScenarios : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(world.started()); }

    // The storage account of the kind; the daemon tells an Orka account by its details file, and
    // this one works with the default key, so that no key file goes to the tool.
    void useAccount(Kind kind, const QVariantMap& extra = {}) {
        QVariantMap values = kind == Kind::Orka ? world.orkaAccount(kUser + "-secret")
                                                : world.classicAccount(kUser + "-secret");
        values.insert(extra);
        world.putAccount(kUser, values);
        if (kind == Kind::Orka) {
            PropertyList::write(accountFile("OrkaUserDetails"), QVariantMap{{"UserName", kUser}});
            PropertyList::write(accountFile("DefaultKeyPath"), QVariantMap{{kUser, "DEFAULT"}});
            // The application's login marks the account's file list as an Orka one, which keeps
            // the list's own sum of the used space out of the account's quota figures.
            QVariantMap fileList = PropertyList::readDictionary(accountFile("LDBDetailsFilePath"));
            fileList.insert("Account Type", true);
            QDir().mkpath(QFileInfo(accountFile("LDBDetailsFilePath")).path());
            PropertyList::write(accountFile("LDBDetailsFilePath"), fileList);
        }
    }

    // A daily job of the account on the backup set, due the given seconds ago.
    void scheduleDueJob(const QStringList& backupSet, int secondsAgo = 30) {
        const QString setFile = world.path("alice-backupset.plist");
        PropertyList::write(setFile, QVariantList(backupSet.cbegin(), backupSet.cend()));
        const QDateTime due = wholeSeconds(Clock::now().addSecs(-secondsAgo));
        ASSERT_TRUE(SchedulesArchive::write({scheduledJob(due, kDaily, setFile)}));
    }

    // What is left of the run for the other programs to see; empty once it has ended: the job
    // waits for its next time, the state is idle again, the status file no longer names the run
    // and no transfer of it runs or is recorded.
    QString unfinishedRun() const {
        QStringList left;
        const QList<NorvaneScheduleItem> items = SchedulesArchive::read();
        if (items.size() != 1 || items[0].status() != 0 || items[0].scheduleTime() <= Clock::now())
            left << "the job has not moved on";
        if (schedulerStateCode() != "0")
            left << "the scheduler state is '" + schedulerStateCode() + "'";
        if (PropertyList::readDictionary(TSLocalizedString("ApplicationStatusPath")).contains("Schedule"))
            left << "the status file names the run";
        if (!transferProcessesOf(world).isEmpty())
            left << "transfer processes run";
        if (QFileInfo::exists(QFileInfo(schedulerStateFile()).dir().filePath("TransferProcesses.txt")))
            left << "transfer processes are recorded";
        return left.join("; ");
    }
    bool runEnded() const { return unfinishedRun().isEmpty(); }

    // The text of the session files that were not there before.
    static QString newSessionText(const QStringList& before) {
        QString text;
        for (const QString& file : scheduleSessionFiles())
            if (!before.contains(file))
                text += tessaryExtension::loadStringFromFile(file);
        return text;
    }

    // A set of random files large enough to keep both engines busy on a slow link.
    QStringList makeLargeSet(const QString& folder, int files, qint64 bytesEach) {
        QStringList made;
        for (int i = 0; i < files; ++i) {
            const QString path = world.path(QString("%1/part %2/piece %3.bin").arg(folder).arg(i % 8).arg(i));
            EXPECT_TRUE(writeRandomFile(path, bytesEach));
            made << path;
        }
        return made;
    }

    // Both engines are sending; their processes, and the rsync clients of the classic tool.
    TransferProcesses waitForBothEngines() {
        TransferProcesses running;
        waitFor(
            [&] {
                running = transferProcessesOf(world);
                return running.tools.size() == 2;
            },
            90);
        return running;
    }

    StandinWorld world;
};

// --- A large tree of awkward names ---

struct AwkwardTree {
    QString top;
    QStringList files;
};

// Files in nested folders whose names hold blanks, brackets, both quotes, non-ASCII letters and
// the characters XML and shells treat specially; some are empty; one is large and random.
AwkwardTree makeAwkwardTree(StandinWorld& world, int smallFiles, qint64 largeBytes) {
    AwkwardTree tree;
    tree.top = world.path("home/alice/Backup set");
    const QStringList names = {"file %1.txt",
                               "[bracketed] (%1) {braces}.dat",
                               "quote \"%1\" it's.txt",
                               "naïve façade ✓ %1 日本語.bin",
                               "empty %1",
                               "-dash & amp <%1> #%%.txt"};
    for (int i = 0; i < smallFiles; ++i) {
        const QString folder = QString("Folder %1/[nested %2]/it's \"deep\" %3/Ærø 東京 %4")
                                   .arg(i % 5)
                                   .arg(i % 4)
                                   .arg(i % 3)
                                   .arg(i % 2);
        const QString name = names.at(i % names.size()).arg(i);
        const QByteArray contents =
            name.startsWith("empty")
                ? QByteArray()
                : (QByteArray("file ") + QByteArray::number(i) + "\n").repeated(i % 40 + 1);
        const QString path = tree.top + "/" + folder + "/" + name;
        writeText(path, contents);
        tree.files << path;
    }
    const QString large = tree.top + "/Large/random data.bin";
    EXPECT_TRUE(writeRandomFile(large, largeBytes));
    tree.files << large;
    QDir().mkpath(tree.top + "/Links");
    QFile::link(tree.files.first(), tree.top + "/Links/to a file");
    QFile::link(tree.top + "/Folder 1", tree.top + "/Links/to a folder");
    QFile::link(tree.top + "/nowhere", tree.top + "/Links/dangling");
    return tree;
}

struct TreeCase {
    const char* name;
    Kind kind;
};

void PrintTo(const TreeCase& tree, std::ostream* out) {
    *out << tree.name;
}

class AwkwardTreeRun : public ScheduledRunScenarios, public ::testing::WithParamInterface<TreeCase> {};

TEST_P(AwkwardTreeRun, EveryFileArrivesByteIdenticalBothEnginesTakeListsAndTheCountsAndLinksAreLogged) {
    useAccount(GetParam().kind);
    const AwkwardTree tree = makeAwkwardTree(world, 4999, 200LL << 20);
    ASSERT_EQ(tree.files.size(), 5000);
    scheduleDueJob({tree.top});
    DaemonRun daemon(world);

    ASSERT_TRUE(waitFor(
        [this] {
            return runEnded() && scheduleSessionText().contains("Number of files found to be in sync");
        },
        300))
        << unfinishedRun().toStdString() << "\n"
        << scheduleSessionText().toStdString();
    EXPECT_TRUE(waitFor(
        [] { return scheduleSessionText().contains("Number of symbolic links not backed up: 3  link(s)"); },
        5))
        << scheduleSessionText().toStdString();
    // Every listed file went; the three links left out make the verdict an asterisked success.
    EXPECT_TRUE(scheduleSessionText().contains("Backup completed successfully*.")) << "three links were not";
    EXPECT_EQ(text(differingFiles(world, tree.files)).toStdString(), "");
    EXPECT_EQ(storedFileCount(world), 5000) << "links are neither followed nor stored";
    const QString log = scheduleSessionText();
    EXPECT_TRUE(log.contains("Number of files considered for backup: 5000  file(s)")) << log.toStdString();
    EXPECT_TRUE(log.contains("Number of files backed up: 5000  file(s)")) << log.toStdString();
    EXPECT_TRUE(log.contains("Number of files found to be in sync: 0  file(s)")) << log.toStdString();
    EXPECT_FALSE(log.contains("Number of files not transferred")) << log.toStdString();
    const QString trace = tessaryExtension::loadStringFromFile(TSLocalizedString("DaemonTraceFilePath"));
    for (const char* list : {"SchedulerSourceAFilePath", "SchedulerSourceBFilePath"})
        EXPECT_TRUE(trace.contains("--files-from=" + accountFile(list))) << list << " was never sent";
}

INSTANTIATE_TEST_SUITE_P(BothAccountKinds, AwkwardTreeRun,
                         ::testing::Values(TreeCase{"Classic", Kind::Classic}, TreeCase{"Orka", Kind::Orka}),
                         [](const ::testing::TestParamInfo<TreeCase>& info) {
                             return std::string(info.param.name);
                         });

// --- Symbolic links and empty folders ---

class LinksAndEmptyFoldersRun : public ScheduledRunScenarios,
                                public ::testing::WithParamInterface<TreeCase> {};

// A part of this machine's documentation tree as it is, links and all: each package's folder that
// is a link or holds one, and a few others. The links of the copy.
QStringList copyOfDocumentation(const QString& copy) {
    const QDir documentation(QStringLiteral("/usr/share/doc"));
    QStringList sources;
    int others = 0;
    for (const QFileInfo& entry :
         documentation.entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
        bool holdsLink = entry.isSymLink();
        for (QDirIterator it(entry.filePath(), QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot,
                             QDirIterator::Subdirectories);
             !holdsLink && it.hasNext();)
            holdsLink = QFileInfo(it.next()).isSymLink();
        if (holdsLink || others++ < 50)
            sources << entry.filePath();
    }
    QDir().mkpath(copy);
    if (sources.isEmpty() ||
        QProcess::execute("cp", QStringList{"-a", "--"} + sources + QStringList{copy}) != 0)
        return {};
    QStringList links;
    QDirIterator it(copy, QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        if (QFileInfo(it.next()).isSymLink())
            links << it.filePath();
    return links;
}

// The session log's lines from the given one on, each trimmed (the log ends each entry with a
// blank).
QStringList linesFrom(const QString& log, const QString& first) {
    QStringList lines;
    for (const QString& line : log.mid(log.indexOf(first)).split(QRegularExpression("[\r\n]")))
        lines << line.trimmed();
    return lines;
}

// The number of the first line of the text that begins with the words; -1 for none.
int countIn(const QString& text, const QString& words) {
    const QRegularExpression line(QRegularExpression::escape(words) + "(\\d+)");
    const QRegularExpressionMatch match = line.match(text);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// The engines send no links, pipes or names a list cannot carry: each one is named in the session
// log as not backed up, with their count. They are no failed files: every listed file went, so
// the run completed, with the asterisk of a run that left something out, and so does the next
// run of the unchanged set, whose files are all in sync. Every folder arrives, the empty ones at
// every depth too: a copy of a documentation tree with its links, and empty folders at three
// depths.
TEST_P(LinksAndEmptyFoldersRun, LinksAreNamedAsNotBackedUpAndEveryFolderArrives) {
    useAccount(GetParam().kind);
    const QString docs = world.path("home/alice/Docs");
    const QString file = world.makeFile("home/alice/Docs/guide/index.html", "<html>guide</html>\n");
    const QString empty = world.path("home/alice/Empty");
    for (const QString& folder : {empty, docs + "/guide/empty", docs + "/a/b/empty"})
        ASSERT_TRUE(QDir().mkpath(folder));
    const QStringList links = {docs + "/guide/to a file", docs + "/to a folder", docs + "/dangling",
                               world.path("home/alice/top link"), docs + "/only links/link"};
    ASSERT_TRUE(QFile::link(file, links[0]));
    ASSERT_TRUE(QFile::link(docs + "/guide", links[1]));
    ASSERT_TRUE(QFile::link(docs + "/nowhere", links[2]));
    ASSERT_TRUE(QFile::link(file, links[3]));
    ASSERT_TRUE(QDir().mkpath(docs + "/only links"));
    ASSERT_TRUE(QFile::link(file, links[4]));
    const QStringList unlistable = {makeFileNamedByBytes(docs + "/names", "carriage\rreturn.txt", "r"),
                                    makeFileNamedByBytes(docs + "/names", "line\nfeed.txt", "n"),
                                    makeFileNamedByBytes(docs + "/names", "latin1-\xe9t\xe9.txt", "l")};
    world.makeFile("home/alice/Docs/names/plain.txt", "plain");
    const QString pipe = docs + "/guide/pipe";
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QStringList copiedLinks = copyOfDocumentation(docs + "/doc");
    scheduleDueJob({empty, docs, links[3]});
    DaemonRun daemon(world);

    const QString count =
        QString("Number of symbolic links not backed up: %1  link(s)").arg(links.size() + copiedLinks.size());
    ASSERT_TRUE(waitFor([&] { return runEnded() && scheduleSessionText().contains(count); }, 300))
        << unfinishedRun().toStdString() << "\n"
        << scheduleSessionText().toStdString();
    const QString log = scheduleSessionText();
    const QStringList named = linesFrom(log, count);
    for (const QString& link : links + copiedLinks)
        EXPECT_TRUE(named.contains(link)) << link.toStdString();
    const QStringList namedFiles =
        linesFrom(log, "Number of files not backed up for their names: 3  file(s)");
    EXPECT_TRUE(namedFiles.size() > 1) << log.toStdString();
    for (QString path : unlistable)
        EXPECT_TRUE(namedFiles.contains(path.replace('\n', "\\n").replace('\r', "\\r")))
            << path.toStdString();
    EXPECT_TRUE(
        linesFrom(log, "Number of pipes, sockets and devices not backed up: 1  item(s)").contains(pipe))
        << log.toStdString();
    EXPECT_EQ(fileContents(world.stored(kUser, file)), "<html>guide</html>\n");
    EXPECT_EQ(fileContents(world.stored(kUser, docs + "/names/plain.txt")), "plain");
    EXPECT_EQ(foldersUnder(world.stored(kUser, docs)), foldersUnder(docs)) << "every folder arrived";
    EXPECT_TRUE(QFileInfo(world.stored(kUser, empty)).isDir());
    for (const QString& link : links + copiedLinks)
        EXPECT_FALSE(QFileInfo::exists(world.stored(kUser, link)) ||
                     QFileInfo(world.stored(kUser, link)).isSymLink())
            << link.toStdString();
    EXPECT_TRUE(filesUnder(world.stored(kUser, docs + "/names")) == QStringList{"plain.txt"})
        << filesUnder(world.stored(kUser, docs + "/names")).join(" | ").toStdString();

    // The run ends with one verdict, and the account receives the run's own record, which says
    // that items were left out.
    const int leftOut = links.size() + copiedLinks.size() + unlistable.size() + 1;
    const auto expectCompletedWithAsterisk = [&](const QString& session, qsizetype records) {
        EXPECT_FALSE(session.contains("Backup failed.")) << session.toStdString();
        EXPECT_EQ(session.count("Backup completed successfully*."), 1) << session.toStdString();
        EXPECT_EQ(session.count("Successfully completed backup"), 1) << session.toStdString();
        EXPECT_FALSE(session.contains("Number of files not transferred")) << session.toStdString();
        const QString scheduled = QStringLiteral("<optype>Schedule Backup</optype>");
        ASSERT_TRUE(waitFor([&] { return accountRecords(world, kUser, scheduled).size() == records; }, 60))
            << accountRecords(world, kUser, "</record>").join('\n').toStdString();
        const QString record = accountRecords(world, kUser, scheduled).value(records - 1);
        EXPECT_TRUE(record.contains("<status>Success*</status>")) << record.toStdString();
        EXPECT_FALSE(record.contains("not transferred")) << record.toStdString();
        EXPECT_TRUE(record.contains(QString("names a list cannot carry): %1 item(s)").arg(leftOut)))
            << record.toStdString();
    };
    expectCompletedWithAsterisk(log, 1);
    const int listed = countIn(log, "Number of files considered for backup: ");
    EXPECT_GT(listed, 0) << log.toStdString();

    // The same set again, unchanged: every listed file is found in sync.
    const QStringList before = scheduleSessionFiles();
    scheduleDueJob({empty, docs, links[3]});
    const QString inSync = "Number of files found to be in sync: ";
    ASSERT_TRUE(waitFor([&] { return runEnded() && newSessionText(before).contains(inSync); }, 300))
        << unfinishedRun().toStdString() << "\n"
        << newSessionText(before).toStdString();
    const QString again = newSessionText(before);
    EXPECT_EQ(countIn(again, inSync), listed) << again.toStdString();
    EXPECT_EQ(countIn(again, "Number of files backed up: "), -1) << again.toStdString();
    expectCompletedWithAsterisk(again, 2);
}

INSTANTIATE_TEST_SUITE_P(BothAccountKinds, LinksAndEmptyFoldersRun,
                         ::testing::Values(TreeCase{"Classic", Kind::Classic}, TreeCase{"Orka", Kind::Orka}),
                         [](const ::testing::TestParamInfo<TreeCase>& info) {
                             return std::string(info.param.name);
                         });

// --- Each class of transfer error ---

struct FaultCase {
    const char* name;
    Kind kind;
    // The error text the account's transfers fail with; "%1" stands for a file of the set.
    const char* fault;
    // How many transfers fail; 0: every one.
    int count;
    bool retried;
    bool completed;
    // The session line that tells the user the outcome.
    const char* outcome;
};

void PrintTo(const FaultCase& fault, std::ostream* out) {
    *out << fault.name;
}

class TransferErrorRun : public ScheduledRunScenarios, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(TransferErrorRun, EndsTheWayItsClassCalls) {
    const FaultCase& fault = GetParam();
    const QStringList files = {world.makeFile("home/alice/Docs/a.txt", "first\n"),
                               world.makeFile("home/alice/Docs/b.txt", QByteArray(50000, 'b')),
                               world.makeFile("home/alice/Docs/deeper/c.txt", "third\n"),
                               world.makeFile("home/alice/Docs/deeper/d.txt", "fourth\n")};
    QVariantMap faultEntry{{"fault", QString::fromUtf8(fault.fault).arg(files.first())}};
    if (fault.count > 0)
        faultEntry["faultCount"] = fault.count;
    useAccount(fault.kind, faultEntry);
    scheduleDueJob({world.path("home/alice/Docs")});
    DaemonRun daemon(world);

    ASSERT_TRUE(waitFor([&] { return scheduleSessionText().contains(fault.outcome) && runEnded(); }, 120))
        << unfinishedRun().toStdString() << "\n"
        << scheduleSessionText().toStdString();
    const QString log = scheduleSessionText();
    EXPECT_EQ(log.contains("Retrying..."), fault.retried) << log.toStdString();
    EXPECT_EQ(log.contains("Successfully completed backup"), fault.completed) << log.toStdString();
    if (fault.completed) {
        EXPECT_EQ(text(differingFiles(world, files)).toStdString(), "");
    } else {
        EXPECT_EQ(storedFileCount(world), 0) << "a failed transfer moves nothing";
    }
    const QVariantMap account =
        PropertyList::readDictionary(world.storage() + "/accounts.plist").value(kUser).toMap();
    EXPECT_EQ(account.contains("fault"), fault.count == 0) << "a fault asked once is taken by one transfer";
}

INSTANTIATE_TEST_SUITE_P(
    ErrorClasses, TransferErrorRun,
    ::testing::Values(
        FaultCase{"ClassicLostConnection", Kind::Classic,
                  "rsync: failed to connect to 127.0.0.1: Connection refused (111)", 1, true, true,
                  "Successfully completed backup"},
        FaultCase{"OrkaLostConnection", Kind::Orka,
                  "nvorka: failed to connect to 127.0.0.1: Connection refused (111)", 1, true, true,
                  "Successfully completed backup"},
        FaultCase{"ClassicFileError", Kind::Classic, "SFERROR: \"%1\",\"Permission denied\"", 0, false, false,
                  "Number of files not transferred: 4  file(s)"},
        FaultCase{"OrkaEncryptionFailure", Kind::Orka, "@ERROR: encryption verification failed", 0, false,
                  false, "Encryption verification failed"},
        FaultCase{"OrkaMaintenance", Kind::Orka, "@ERROR: account is under maintenance", 0, false, false,
                  "Backup operation stopped. Reason: Account is under maintenance"},
        FaultCase{
            "OrkaQuota", Kind::Orka,
            "IOERROR [%1], : [skipped-over limit]\nnvorka error: some files could not be transferred due to "
            "quota over limit (code 23)",
            0, false, false, "You have exceeded the allocated quota limit."}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

// --- Cancel and cut-off in the middle of a run ---

struct StopCase {
    const char* name;
    Kind kind;
    // What the application ("3") or the monitor ("5") writes into the scheduler state file.
    const char* code;
};

void PrintTo(const StopCase& stop, std::ostream* out) {
    *out << stop.name;
}

class StoppedRun : public ScheduledRunScenarios, public ::testing::WithParamInterface<StopCase> {
protected:
    // The user's cut-off time, well away from now so that only the monitor's code stops the run;
    // answers the session line of the cut-off.
    QString setCutOff() {
        const QDateTime cutOff = wholeSeconds(Clock::now().addSecs(3 * 3600 + 7));
        PropertyList::write(
            TSLocalizedString("ApplicationPreferenceFile").replace("%@", HostPaths::homeFolder()),
            QVariantMap{{kUser, QVariantMap{{"EnableCutoffTimeKey", true}, {"CutoffTimeKey", cutOff}}}});
        const QTime time = cutOff.toLocalTime().time();
        return QString(" Backup stopped due to cut-off time (%1:%2:%3) set by you")
            .arg(time.hour())
            .arg(time.minute())
            .arg(time.second());
    }
};

TEST_P(StoppedRun, StopsBothEnginesCleansUpAndTheNextRunCompletes) {
    const StopCase& stop = GetParam();
    const bool cutOff = QByteArray(stop.code) == "5";
    const QString outcome = cutOff ? setCutOff() : QString("Backup operation canceled by user");
    useAccount(stop.kind, {{"linkRateKBps", 256}});
    const QStringList files = makeLargeSet("home/alice/Large set", 1200, 40 * 1024);
    scheduleDueJob({world.path("home/alice/Large set")});
    DaemonRun daemon(world);
    ASSERT_EQ(waitForBothEngines().tools.size(), 2) << scheduleSessionText().toStdString();

    ASSERT_TRUE(tessaryExtension::saveToFile(stop.code, schedulerStateFile()));
    ASSERT_TRUE(waitFor([&] { return scheduleSessionText().contains(outcome) && runEnded(); }, 90))
        << unfinishedRun().toStdString() << "\n"
        << scheduleSessionText().toStdString();
    const QString log = scheduleSessionText();
    EXPECT_FALSE(log.contains("Successfully completed backup")) << log.toStdString();
    EXPECT_FALSE(log.contains("Retrying...")) << log.toStdString();
    EXPECT_TRUE(QDir(TSLocalizedString("ScheduleBackupFolderPath").replace("%@", kUser))
                    .entryList({"Progress*", "Source*", "tskey.txt"}, QDir::Files)
                    .isEmpty())
        << "the run's lists go with it";

    const QStringList before = scheduleSessionFiles();
    useAccount(stop.kind);
    scheduleDueJob({world.path("home/alice/Large set")});
    ASSERT_TRUE(
        waitFor([&] { return newSessionText(before).contains("Successfully completed backup"); }, 120))
        << newSessionText(before).toStdString();
    ASSERT_TRUE(waitFor([this] { return runEnded(); }, 30)) << unfinishedRun().toStdString();
    EXPECT_EQ(text(differingFiles(world, files)).toStdString(), "");
}

INSTANTIATE_TEST_SUITE_P(
    CancelAndCutOff, StoppedRun,
    ::testing::Values(StopCase{"ClassicCancel", Kind::Classic, "3"}, StopCase{"OrkaCancel", Kind::Orka, "3"},
                      StopCase{"ClassicCutOff", Kind::Classic, "5"}, StopCase{"OrkaCutOff", Kind::Orka, "5"}),
    [](const ::testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

// --- A daemon stopped in the middle of a run ---

// The files each journal of the account's file list names, as local paths; "unreadable" for a
// journal that cannot be read.
QStringList journalledFiles(const QString& folder) {
    QStringList files;
    for (const QString& name : QDir(folder).entryList({"*.ibt"}, QDir::Files)) {
        FMDatabase journal(folder + "/" + name);
        std::unique_ptr<FMResultSet> rows =
            journal.open() ? journal.executeQuery("SELECT FILEPATH FROM FILE_TABLE_TEMP") : nullptr;
        if (!rows)
            return {"unreadable: " + name};
        while (rows->next())
            files << rows->stringForColumnIndex(0).mid(1).replace('\\', '/');
    }
    return files;
}

class StoppedDaemonRun : public ScheduledRunScenarios, public ::testing::WithParamInterface<TreeCase> {};

TEST_P(StoppedDaemonRun, TheStopEndsTheRunInOrderWithinFiveSeconds) {
    useAccount(GetParam().kind, {{"linkRateKBps", 256}});
    const QStringList files = makeLargeSet("home/alice/Large set", 1200, 40 * 1024);
    scheduleDueJob({world.path("home/alice/Large set")});
    DaemonRun daemon(world);
    ASSERT_EQ(waitForBothEngines().tools.size(), 2) << scheduleSessionText().toStdString();
    ASSERT_TRUE(waitFor([this] { return storedFileCount(world) >= 20; }, 60));

    ASSERT_EQ(::kill(static_cast<pid_t>(daemon.process().processId()), SIGTERM), 0);
    ASSERT_TRUE(daemon.process().waitForFinished(5000)) << "still running 5 s after the stop";
    EXPECT_EQ(daemon.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(daemon.process().exitCode(), 0);

    EXPECT_TRUE(waitFor([this] { return transferProcessesOf(world).isEmpty(); }, 1));
    EXPECT_EQ(schedulerStateCode(), "0");
    EXPECT_FALSE(
        PropertyList::readDictionary(TSLocalizedString("ApplicationStatusPath")).contains("Schedule"));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(schedulerStateFile()).dir().filePath("TransferProcesses.txt")));
    const QString databaseFolder = QDir::cleanPath(TSLocalizedString("LDBFolder").replace("%@", kUser));
    EXPECT_EQ(text(QDir(databaseFolder).entryList({"*.progress"}, QDir::Files)).toStdString(), "")
        << "a journal was left unfinished";
    const QStringList journalled = journalledFiles(databaseFolder);
    EXPECT_FALSE(journalled.isEmpty()) << "the files sent before the stop are not recorded";
    for (const QString& file : journalled)
        EXPECT_TRUE(files.contains(file) && QFileInfo::exists(world.stored(kUser, file)))
            << file.toStdString() << " is recorded but was not sent";
    EXPECT_TRUE(scheduleSessionText().contains("the backup service was stopped"));
}

INSTANTIATE_TEST_SUITE_P(BothAccountKinds, StoppedDaemonRun,
                         ::testing::Values(TreeCase{"Classic", Kind::Classic}, TreeCase{"Orka", Kind::Orka}),
                         [](const ::testing::TestParamInfo<TreeCase>& info) {
                             return std::string(info.param.name);
                         });

// --- The account's used space ---

double storedQuotaFigure(const char* key) {
    const QVariant value = PropertyList::readDictionary(accountFile("UserDetailsPath")).value(key);
    return tessaryExtension::decryptedString(value.toString()).toDouble();
}

void storeQuotaFigure(const char* key, double megabytes) {
    QVariantMap quota = PropertyList::readDictionary(accountFile("UserDetailsPath"));
    quota[key] = tessaryExtension::encryptedString(QString::asprintf("%lf", megabytes));
    PropertyList::write(accountFile("UserDetailsPath"), quota);
}

// Nothing but its own runs tells the daemon how much space an Orka account uses: a run stores
// what it sent, and the quota check of the next run goes by that figure.
TEST_F(ScheduledRunScenarios, AnOrkaRunStoresTheSpaceItSentAndTheNextRunStopsAtTheQuota) {
    useAccount(Kind::Orka);
    storeQuotaFigure("TOTALQUOTASIZE", 1000);
    storeQuotaFigure("USEDQUOTASIZE", 50);
    makeLargeSet("home/alice/Quota set", 3, 10LL << 20);
    scheduleDueJob({world.path("home/alice/Quota set")});
    DaemonRun daemon(world);
    ASSERT_TRUE(waitFor(
        [this] { return runEnded() && scheduleSessionText().contains("Successfully completed backup"); },
        120))
        << unfinishedRun().toStdString() << "\n"
        << scheduleSessionText().toStdString();
    EXPECT_NEAR(storedQuotaFigure("USEDQUOTASIZE"), 80, 0.001) << "50 MB before, 30 MB sent";
    EXPECT_NEAR(storedQuotaFigure("TOTALQUOTASIZE"), 1000, 0.001);

    // With less than 20 MB left (the check's margin) the account counts as full.
    storeQuotaFigure("TOTALQUOTASIZE", 40);
    const QString later = world.makeFile("home/alice/Quota set/later.txt", "not sent");
    const QString quotaLine = "You have exceeded the allocated quota limit.";
    ASSERT_FALSE(scheduleSessionText().contains(quotaLine));
    scheduleDueJob({world.path("home/alice/Quota set")});
    ASSERT_TRUE(waitFor([&] { return scheduleSessionText().contains(quotaLine) && runEnded(); }, 60))
        << unfinishedRun().toStdString() << "\n"
        << scheduleSessionText().toStdString();
    EXPECT_FALSE(QFileInfo::exists(world.stored(kUser, later)));
}

// Before each classic engine starts, the transfer tool's size run says what its list would send,
// and a list larger than the free space is cut to what fits, counting each file's bytes: forty
// files of 600 KB against 21 MB free keep 35. Counted in whole megabytes each would cost nothing
// and all forty would go. Both engines send at once (a slow link keeps the first busy), so the
// second trim sees what the first left.
TEST_F(ScheduledRunScenarios, AClassicRunSendsOnlyWhatTheFreeSpaceHolds) {
    constexpr qint64 kFileBytes = 600 * 1024;
    constexpr double kTotalMb = 21.4;
    useAccount(Kind::Classic, {{"linkRateKBps", 2048}, {"quotaBytes", qint64(kTotalMb * 1048576)}});
    storeQuotaFigure("TOTALQUOTASIZE", kTotalMb);
    storeQuotaFigure("USEDQUOTASIZE", 0);
    makeLargeSet("home/alice/Quota set", 40, kFileBytes);
    scheduleDueJob({world.path("home/alice/Quota set")});
    DaemonRun daemon(world);
    ASSERT_TRUE(waitFor([this] { return runEnded(); }, 120)) << unfinishedRun().toStdString() << "\n"
                                                             << scheduleSessionText().toStdString();

    EXPECT_EQ(storedFileCount(world), 35) << scheduleSessionText().toStdString();
    // One size run of each engine, each on its own source list.
    QStringList sizeRuns;
    for (const QStringList& run : world.toolRuns()) {
        if (run.contains("-j") || run.contains("-J"))
            sizeRuns << (run.contains("-j") ? "-j " : "-J ") + run.filter("--files-from=").value(0);
    }
    sizeRuns.sort();
    EXPECT_EQ(sizeRuns, (QStringList{"-J --files-from=" + accountFile("SchedulerSourceBFilePath"),
                                     "-j --files-from=" + accountFile("SchedulerSourceAFilePath")}));
}

// Every list a classic engine takes is measured before it starts, not only the first two: 1,900
// small files fill each engine's first list, and the sixty files of 1 MB that follow come in later
// lists. Their contents compress to almost nothing, but what they use of the quota is their size:
// the run stops at the 30 MB quota and does not say it completed.
TEST_F(ScheduledRunScenarios, EveryListIsTrimmedToTheFreeSpaceAndTheRunStopsAtTheQuota) {
    constexpr double kTotalMb = 30;
    useAccount(Kind::Classic, {{"quotaBytes", qint64(kTotalMb * 1048576)}});
    storeQuotaFigure("TOTALQUOTASIZE", kTotalMb);
    storeQuotaFigure("USEDQUOTASIZE", 0);
    for (int i = 0; i < 1900; ++i)
        world.makeFile(QString("home/alice/Small/part %1/file %2.txt").arg(i % 8).arg(i),
                       QByteArray(1024, 's'));
    for (int i = 0; i < 60; ++i)
        world.makeFile(QString("home/alice/Large/file %1.txt").arg(i), QByteArray(1 << 20, 'l'));
    scheduleDueJob({world.path("home/alice/Small"), world.path("home/alice/Large")});
    DaemonRun daemon(world);
    ASSERT_TRUE(waitFor([this] { return runEnded() && !scheduleSessionText().isEmpty(); }, 300))
        << unfinishedRun().toStdString() << "\n"
        << scheduleSessionText().toStdString();

    qint64 storedBytes = 0;
    QDirIterator it(world.stored(kUser, world.path("home/alice")), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        storedBytes += QFileInfo(it.next()).size();
    EXPECT_LE(storedBytes, qint64(kTotalMb * 1048576)) << scheduleSessionText().toStdString();
    EXPECT_GT(storedBytes, qint64(20 * 1048576)) << "the small files and what fits of the large ones";
    const QString session = scheduleSessionText();
    EXPECT_FALSE(session.contains("Successfully completed backup")) << session.toStdString();
    EXPECT_FALSE(session.contains("Backup completed successfully")) << session.toStdString();
    EXPECT_TRUE(session.contains("exceeded the allocated quota limit")) << session.toStdString();
    int measured = 0;
    for (const QStringList& run : world.toolRuns())
        measured += run.contains("-j") || run.contains("-J") ? 1 : 0;
    EXPECT_GT(measured, 2) << "the later lists were measured too";
}

// --- A transfer tool that lies ---

// One finished-file record of the tool in the output form of its variant.
QString finishedRecord(bool attributeForm, const QString& path, qint64 bytes) {
    const QString name = path.mid(1);
    if (attributeForm)
        return QString("<progress offset=\"%1\" size=\"%1\" tottrf_sz=\"%1\" tot_sz=\"%1\" cum_size=\"0\" "
                       "per=\"100\" rate_trf=\"1.00kB/s\" remain_time=\"00:00:00\" trf_type=\"FULL\" "
                       "fname=\"%2\"/>")
            .arg(bytes)
            .arg(name);
    const QString figure = QString::number(bytes).rightJustified(19, '0');
    return QString("[%1][%1][%1][%1][0000000000000000000][100][1.00kB/s][00:00:00][FULL][%2]")
        .arg(figure, name);
}

// Puts a tool in place of the configured one that prints the given finished records ahead of
// each transfer (never ahead of a size run, "-j" or "-J"), then runs the real tool.
void installLyingTool(const QStringList& paths, qint64 bytes) {
    for (const char* key : {"SchedulerExecuterPath", "ExecuterPathOrka"}) {
        const QString configured = TSLocalizedString(key);
        const QString real = StandinWorld::builtToolFolder() + "/" + QFileInfo(configured).fileName();
        QStringList columns, attributes;
        for (const QString& path : paths) {
            columns << "'" + finishedRecord(false, path, bytes) + "'";
            attributes << "'" + finishedRecord(true, path, bytes) + "'";
        }
        const QString script = "#!/bin/sh\n"
                               "lie=\n"
                               "for a in \"$@\"; do case \"$a\" in --files-from=*) lie=yes;; esac; done\n"
                               "for a in \"$@\"; do case \"$a\" in -j|-J) lie=;; esac; done\n"
                               "if [ -n \"$lie\" ]; then\n"
                               "  case \" $* \" in\n"
                               "    *' --xml-output '*) printf '%s\\n' " +
                               attributes.join(' ') +
                               ";;\n"
                               "    *) printf '%s\\n' " +
                               columns.join(' ') +
                               ";;\n"
                               "  esac\n"
                               "fi\n"
                               "exec '" +
                               real + "' \"$@\"\n";
        QFile::remove(configured);
        QFile tool(configured);
        ASSERT_TRUE(tool.open(QIODevice::WriteOnly));
        tool.write(script.toUtf8());
        tool.close();
        ASSERT_TRUE(tool.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
}

void installTruthfulTool() {
    for (const char* key : {"SchedulerExecuterPath", "ExecuterPathOrka"}) {
        const QString configured = TSLocalizedString(key);
        QFile::remove(configured);
        ASSERT_TRUE(QFile::link(StandinWorld::builtToolFolder() + "/" + QFileInfo(configured).fileName(),
                                configured));
    }
}

// The numbers of every "Number of files backed up" line of the text.
QList<int> backedUpCounts(const QString& text) {
    QList<int> counts;
    static const QRegularExpression line("Number of files backed up: (\\d+)");
    for (auto match = line.globalMatch(text); match.hasNext();)
        counts << match.next().captured(1).toInt();
    return counts;
}

class LyingToolRun : public ScheduledRunScenarios, public ::testing::WithParamInterface<TreeCase> {};

// The tool reports two files it was never given (real files, outside the backup set) as sent, and
// one file of its list with 2^62 bytes sent. The run counts only the files that arrived, stores no
// used space beyond what they hold, and the next run with a truthful tool completes.
TEST_P(LyingToolRun, OnlyFilesOfTheEnginesListCountAndWithinTheirSize) {
    useAccount(GetParam().kind);
    storeQuotaFigure("TOTALQUOTASIZE", 1000);
    storeQuotaFigure("USEDQUOTASIZE", 50);
    const QStringList files = makeLargeSet("home/alice/Lie set", 3, 1LL << 20);
    const QStringList notGiven{world.makeFile("home/alice/Elsewhere/first.txt", QByteArray(1000, 'f')),
                               world.makeFile("home/alice/Elsewhere/second.txt", QByteArray(1000, 's'))};
    ASSERT_NO_FATAL_FAILURE(installLyingTool(notGiven + QStringList{files.first()}, qint64(1) << 62));
    scheduleDueJob({world.path("home/alice/Lie set")});
    DaemonRun daemon(world);
    ASSERT_TRUE(
        waitFor([this] { return runEnded() && !backedUpCounts(scheduleSessionText()).isEmpty(); }, 120))
        << unfinishedRun().toStdString() << "\n"
        << scheduleSessionText().toStdString();
    const QString session = scheduleSessionText();
    EXPECT_EQ(backedUpCounts(session), QList<int>{3}) << session.toStdString();
    EXPECT_FALSE(session.contains("Elsewhere")) << session.toStdString();
    EXPECT_EQ(text(differingFiles(world, files)).toStdString(), "");
    const double used = storedQuotaFigure("USEDQUOTASIZE");
    EXPECT_TRUE(used >= 0 && used <= 53.01) << used;

    ASSERT_NO_FATAL_FAILURE(installTruthfulTool());
    const QString later = world.makeFile("home/alice/Lie set/later.txt", "sent next time");
    const QStringList before = scheduleSessionFiles();
    scheduleDueJob({world.path("home/alice/Lie set")});
    ASSERT_TRUE(waitFor(
        [&] { return runEnded() && newSessionText(before).contains("Successfully completed backup"); }, 120))
        << unfinishedRun().toStdString() << "\n"
        << newSessionText(before).toStdString();
    EXPECT_EQ(fileContents(world.stored(kUser, later)), "sent next time");
}

INSTANTIATE_TEST_SUITE_P(BothAccountKinds, LyingToolRun,
                         ::testing::Values(TreeCase{"Classic", Kind::Classic}, TreeCase{"Orka", Kind::Orka}),
                         [](const ::testing::TestParamInfo<TreeCase>& info) {
                             return std::string(info.param.name);
                         });

// The account service answers the classic account's total quota with a figure no account can
// have: the daemon stores none of it, and the run goes on and completes.
class LyingQuotaRun : public ScheduledRunScenarios, public ::testing::WithParamInterface<const char*> {};

TEST_P(LyingQuotaRun, AQuotaNoAccountCanHaveIsNotStoredAndTheRunCompletes) {
    useAccount(Kind::Classic, {{"quotaText", GetParam()}});
    storeQuotaFigure("TOTALQUOTASIZE", 1000);
    storeQuotaFigure("USEDQUOTASIZE", 50);
    const QString file = world.makeFile("home/alice/Quota set/a.txt", "sent all the same");
    scheduleDueJob({world.path("home/alice/Quota set")});
    DaemonRun daemon(world);
    ASSERT_TRUE(waitFor(
        [this] { return runEnded() && scheduleSessionText().contains("Successfully completed backup"); },
        120))
        << unfinishedRun().toStdString() << "\n"
        << scheduleSessionText().toStdString();
    EXPECT_EQ(fileContents(world.stored(kUser, file)), "sent all the same");
    const double total = storedQuotaFigure("TOTALQUOTASIZE");
    const double used = storedQuotaFigure("USEDQUOTASIZE");
    EXPECT_TRUE(total > 0 && total <= 1e6) << total;
    EXPECT_TRUE(used >= 0 && used <= total) << used;
}

INSTANTIATE_TEST_SUITE_P(Lies, LyingQuotaRun, ::testing::Values("NaN", "-5120", "1e300"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             const std::string lie = info.param;
                             return lie == "NaN" ? std::string("NaN") : lie == "-5120" ? "Negative" : "Huge";
                         });

// A job set less than a minute ahead waits for its time: the daemon's check every five seconds
// starts it once the clock has reached it, never in the minute before.
TEST_F(ScheduledRunScenarios, AJobStartsAtItsTimeNeverBefore) {
    useAccount(Kind::Classic);
    const QString file = world.makeFile("home/alice/Timed set/a.txt", "on time");
    scheduleDueJob({world.path("home/alice/Timed set")}, -40);
    const QDateTime usersTime = SchedulesArchive::read().value(0).scheduleTime();
    DaemonRun daemon(world);
    QDateTime startSeen;
    ASSERT_TRUE(waitFor(
        [&] {
            if (!startSeen.isValid() && schedulerStateCode() == "1")
                startSeen = Clock::now();
            return startSeen.isValid();
        },
        120));
    EXPECT_GE(startSeen, usersTime) << startSeen.toString(Qt::ISODateWithMs).toStdString();
    ASSERT_TRUE(waitFor([this] { return runEnded(); }, 120)) << unfinishedRun().toStdString();
    EXPECT_EQ(fileContents(world.stored(kUser, file)), "on time");
}

// --- A daemon killed in the middle of a run ---

class KilledDaemonRun : public ScheduledRunScenarios, public ::testing::WithParamInterface<TreeCase> {};

TEST_P(KilledDaemonRun, TheTransfersEndWithTheDaemonAndTheRestartRunsTheJobToItsEnd) {
    useAccount(GetParam().kind, {{"linkRateKBps", 256}});
    const QStringList files = makeLargeSet("home/alice/Large set", 1200, 40 * 1024);
    // The interrupted job falls due again two minutes after its time: well inside its window.
    scheduleDueJob({world.path("home/alice/Large set")}, 300);
    const QDateTime usersTime = SchedulesArchive::read().value(0).scheduleTime();
    auto first = std::make_unique<DaemonRun>(world);
    const TransferProcesses left = waitForBothEngines();
    ASSERT_EQ(left.tools.size(), 2) << scheduleSessionText().toStdString();

    first->killNow();
    EXPECT_TRUE(waitFor([this] { return transferProcessesOf(world).isEmpty(); }, 2))
        << "the transfers go on without the daemon";
    const QStringList before = scheduleSessionFiles();
    useAccount(GetParam().kind);
    DaemonRun second(world);

    ASSERT_TRUE(
        waitFor([&] { return newSessionText(before).contains("Successfully completed backup"); }, 150))
        << newSessionText(before).toStdString();
    ASSERT_TRUE(waitFor([this] { return runEnded(); }, 30)) << unfinishedRun().toStdString();
    EXPECT_EQ(text(differingFiles(world, files)).toStdString(), "");
    // The killed run was closed as interrupted at the start, in its session log and in a record
    // of its own that the next upload carried to the account.
    const QString interrupted =
        QStringLiteral("The backup was interrupted: the backup service ended before the backup did.");
    EXPECT_EQ(scheduleSessionText().count(interrupted), 1) << scheduleSessionText().toStdString();
    EXPECT_TRUE(waitFor([&] { return accountRecords(world, kUser, interrupted).size() == 1; }, 60))
        << accountRecords(world, kUser, "</record>").join('\n').toStdString();
    EXPECT_TRUE(accountRecords(world, kUser, interrupted).value(0).contains("<status>Failure</status>"));
    const QList<NorvaneScheduleItem> items = SchedulesArchive::read();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].username(), kUser);
    EXPECT_EQ(items[0].frequency(), kDaily);
    EXPECT_EQ(tessaryExtension::decryptedString(items[0].password()), kUser + "-secret");
    // The restart delayed the re-run, never the job: its next time is the user's time of day, and
    // the re-run's session log says when it really started.
    EXPECT_EQ(items[0].scheduleTime(), usersTime.addDays(1))
        << items[0].scheduleTime().toString(Qt::ISODate).toStdString();
    EXPECT_EQ(scheduleSessionText().count(
                  "The backup service was restarted while this job ran: it started again at "),
              1)
        << scheduleSessionText().toStdString();
}

INSTANTIATE_TEST_SUITE_P(BothAccountKinds, KilledDaemonRun,
                         ::testing::Values(TreeCase{"Classic", Kind::Classic}, TreeCase{"Orka", Kind::Orka}),
                         [](const ::testing::TestParamInfo<TreeCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
