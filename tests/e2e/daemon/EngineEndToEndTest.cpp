// The system's hands end to end: the child-process wrapper runs the transfer tool with the argument
// lists the daemon builds for its engines, against the stand-in storage service (a real rsync
// daemon for classic accounts, the storage folder for Orka ones), and the system's parser reads
// what the wrapper delivered.
#include "FileTransferData.h"
#include "NorvaneProcessLib.h"
#include "NorvaneProcessLibController.h"
#include "ProgressLines.h"
#include "StandinWorld.h"
#include "TSSYNCParser.h"
#include "TestTime.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <ostream>

using namespace std::chrono_literals;

namespace {

const QString password = "e2e pa$$ 'wörd\" [x]";

struct Variant {
    const char* name;
    bool orka;
    const char* user;
    const char* passwordVariable;
    // The column option the daemon parses the engine's progress lines with.
    int parserOption;
};

void PrintTo(const Variant& variant, std::ostream* out) {
    *out << variant.name;
}

const Variant classicAccount{"Classic", false, "alice", "RSYNC_PASSWORD", 0};
const Variant orkaAccount{"Orka", true, "olga", "ORKA_PASSWORD", 7};

// Everything the wrapper tells its owner, kept whole so that a test can read it afterwards.
class EngineOwner : public NorvaneProcessLibController {
public:
    void updateProgress(const QString& text, NorvaneProcessLib* engine) override {
        output += text;
        wholeLines = wholeLines && text.endsWith('\n');
        strangeSender = strangeSender || engine != expectedEngine;
    }
    void getError(const QString& text, NorvaneProcessLib* engine) override {
        errors += text;
        strangeSender = strangeSender || engine != expectedEngine;
    }
    void processStartedOfEngine(NorvaneProcessLib*) override {}
    void processFinishedOfEngine(NorvaneProcessLib* engine) override {
        ++finished;
        strangeSender = strangeSender || engine != expectedEngine;
    }

    NorvaneProcessLib* expectedEngine = nullptr;
    QString output;
    QString errors;
    int finished = 0;
    bool wholeLines = true;
    bool strangeSender = false;
};

// How the wrapper's child ended. The wrapper forgets the exit status at clean-up, before its owner
// hears of the end, so the test listens to the child's own end.
struct ChildEnd {
    bool ended = false;
    int exitCode = -1;
    QProcess::ExitStatus exitStatus = QProcess::NormalExit;
    std::chrono::steady_clock::time_point when;
};

// Runs the event loop until the condition holds or the time is up; true when it holds.
bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    return QTest::qWaitFor(done, TestTime::scaled(int(timeout.count())));
}

void runFor(std::chrono::milliseconds time) {
    QTest::qWait(int(time.count()));
}

qint64 millisecondsSince(std::chrono::steady_clock::time_point start,
                         std::chrono::steady_clock::time_point end) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(end - start).count();
}

QByteArray procFile(qint64 pid, const char* name) {
    QFile file(QString("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QList<qint64> childrenOf(qint64 pid) {
    QList<qint64> children;
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
        bool isNumber = false;
        const qint64 candidate = entry.toLongLong(&isNumber);
        if (!isNumber)
            continue;
        const QByteArray stat = procFile(candidate, "stat");
        // "pid (name) state ppid ...": the name may hold blanks and parentheses.
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields.at(1).toLongLong() == pid)
            children << candidate;
    }
    return children;
}

QByteArray sha256(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "missing";
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result().toHex();
}

QString textOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The system's reading of an engine's output: every line longer than 75 characters is a progress
// record for the parser.
struct ParsedProgress {
    // Name -> the transfer types of its records with "per" 100.
    QMap<QString, QStringList> completions;
    QStringList faults;
};

ParsedProgress parseAsTheDaemonDoes(const QString& output, int option, const QSet<QString>& listedNames) {
    ParsedProgress parsed;
    FileTransferData record;
    for (const QString& line : output.split('\n', Qt::SkipEmptyParts)) {
        if (line.size() <= 75)
            continue;
        const int result = TSSYNCParser::ParseLineStr(line, record, option);
        if (result != 0) {
            parsed.faults << QString("parse result %1: %2").arg(result).arg(line);
            continue;
        }
        if (!listedNames.contains(record.File()))
            parsed.faults << "name not in the list: " + record.File() + " in " + line;
        if (record.Percentage().toDouble() == 100)
            parsed.completions[record.File()] << record.TransferType();
    }
    return parsed;
}

class EngineEndToEnd : public testing::Test {
protected:
    EngineEndToEnd() {
        // The password must reach the tool through its own environment only.
        qunsetenv("RSYNC_PASSWORD");
        qunsetenv("ORKA_PASSWORD");
        owner.expectedEngine = &engine;
        QDir().mkpath(world.path("run"));
        // What the daemon leaves in its control files before a run.
        writeText(cancelFile, "");
        writeText(throttleFile, "100");
    }

    void putAccount(const Variant& variant, int linkRateKBps = 0) {
        QVariantMap account = variant.orka ? world.orkaAccount(password) : world.classicAccount(password);
        if (linkRateKBps > 0)
            account.insert("linkRateKBps", linkRateKBps);
        world.putAccount(variant.user, account);
    }

    // The daemon's first start of engine one: T2 for a classic account, T4 for an Orka one.
    QStringList engineArguments(const Variant& variant, const QString& list) const {
        const QString user = QString::fromLatin1(variant.user);
        if (variant.orka) {
            return QStringList{world.tool("ExecuterPathOrka")} +
                   world.orkaEngineArguments(errorLog, throttleFile, cancelFile, list,
                                             user + "@127.0.0.1::tessary/");
        }
        return QStringList{world.tool("SchedulerExecuterPath")} +
               world.classicEngineArguments(errorLog, list, user + "@127.0.0.1::tessary");
    }

    // As the daemon gives engine two: a copy of its environment with the shell and the password.
    static QProcessEnvironment engineEnvironment(const Variant& variant, const QString& secret) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove("RSYNC_PASSWORD");
        environment.remove("ORKA_PASSWORD");
        environment.insert("SHELL", "/bin/sh");
        environment.insert(QString::fromLatin1(variant.passwordVariable), secret);
        return environment;
    }

    void startEngine(const Variant& variant, const QString& list, const QString& secret = password) {
        engine.setArguments(engineArguments(variant, list));
        engine.setEnvironment(engineEnvironment(variant, secret));
        engine.startProcess();
        QProcess* child = engine.findChild<QProcess*>();
        ASSERT_NE(child, nullptr) << engine.launchError().toStdString();
        QObject::connect(child, &QProcess::finished, &application,
                         [this](int exitCode, QProcess::ExitStatus exitStatus) {
                             childEnd = {true, exitCode, exitStatus, std::chrono::steady_clock::now()};
                         });
        ASSERT_TRUE(engine.isRunning()) << engine.launchError().toStdString();
    }

    // Waits for the finished call, then long enough for a second one to show.
    void waitForTheFinish(std::chrono::milliseconds settle) {
        ASSERT_TRUE(runUntil([this] { return owner.finished > 0; }, 30s)) << owner.errors.toStdString();
        runFor(settle);
        EXPECT_EQ(owner.finished, 1);
        EXPECT_TRUE(childEnd.ended);
        EXPECT_FALSE(engine.isRunning());
        EXPECT_FALSE(owner.strangeSender);
    }

    qint64 storedBytes(const Variant& variant) const {
        return bytesUnder(world.storage() + "/data/" + variant.user);
    }

    // Waits until data has started to arrive in the account; false when it does not within 10 s.
    bool waitForMovement(const Variant& variant) {
        return runUntil([&] { return storedBytes(variant) > 0 || !engine.isRunning(); }, 10s) &&
               storedBytes(variant) > 0 && engine.isRunning();
    }

    // One file that takes seconds to send over an account whose simulated link is slow.
    QString startSlowTransfer(const Variant& variant, qint64 size, int linkRateKBps) {
        putAccount(variant, linkRateKBps);
        slowContents = randomBytes(size);
        const QString source = world.makeFile("home/alice/Movies/large [take 1].bin", slowContents);
        startEngine(variant, world.writeList("run/SourceA.txt", {source}));
        return source;
    }

    // 950 small files whose names hold what a backup set holds: blanks, brackets, single and
    // double quotes, markup characters and non-ASCII letters, spread over folders named alike.
    QStringList makeBackupSet() {
        const QStringList folders{"home/alice/Documents", "home/alice/Pictures [2019]",
                                  "home/alice/it's \"quoted\"", "home/alice/Grüße/日本語 folder",
                                  "home/alice/a  b/[x] & <y>"};
        const QStringList names{"plain %1.txt",   "[%1] bracketed.txt",      "it's %1.txt",
                                "say \"%1\".txt", "Grüße ü %1.txt",          "漢字 %1 😀.txt",
                                "tail]%1[.txt",   "R&D <%1> 'a' \"b\" é.txt"};
        QStringList paths;
        for (int i = 0; i < 950; ++i) {
            QRandomGenerator generator(quint32(i + 1));
            // Some files are empty: they must arrive and be reported complete too.
            QByteArray contents(i % 97 == 0 ? 0 : generator.bounded(1, 4096), Qt::Uninitialized);
            for (char& byte : contents)
                byte = char(generator.generate() & 0xff);
            const QString relative = folders.at(i % folders.size()) + "/" + names.at(i % names.size()).arg(i);
            paths << world.makeFile(relative, contents);
        }
        return paths;
    }

    int argc = 1;
    char programName[16] = "test_e2e";
    char* argv[1] = {programName};
    QCoreApplication application{argc, argv};
    StandinWorld world;
    EngineOwner owner;
    NorvaneProcessLib engine{&owner};
    ChildEnd childEnd;
    QByteArray slowContents;
    const QString errorLog = world.path("run/SchedulerEngine1Error.txt");
    const QString cancelFile = world.path("run/cancel.txt");
    const QString throttleFile = world.path("run/NVThrottle.txt");
};

class EngineRuns : public EngineEndToEnd, public testing::WithParamInterface<Variant> {};

TEST_P(EngineRuns, EveryListedFileArrivesByteIdenticalAndIsReportedCompleteOnce) {
    const Variant& variant = GetParam();
    ASSERT_TRUE(world.started());
    putAccount(variant);
    const QStringList paths = makeBackupSet();
    startEngine(variant, world.writeList("run/SourceA.txt", paths));
    ASSERT_FALSE(HasFatalFailure());
    waitForTheFinish(1100ms);
    ASSERT_FALSE(HasFatalFailure());

    EXPECT_FALSE(qEnvironmentVariableIsSet(variant.passwordVariable));
    EXPECT_EQ(childEnd.exitStatus, QProcess::NormalExit);
    EXPECT_EQ(childEnd.exitCode, 0) << owner.errors.toStdString();
    EXPECT_TRUE(owner.errors.isEmpty()) << owner.errors.toStdString();
    EXPECT_TRUE(textOf(errorLog).isEmpty()) << textOf(errorLog).toStdString();
    EXPECT_TRUE(owner.wholeLines);

    QStringList differing;
    QSet<QString> listedNames;
    for (const QString& path : paths) {
        const QString name = path.mid(1);
        listedNames.insert(name);
        if (sha256(world.stored(variant.user, name)) != sha256(path))
            differing << name;
    }
    EXPECT_TRUE(differing.isEmpty()) << differing.size()
                                     << " differ, first: " << differing.value(0).toStdString();

    const ParsedProgress parsed = parseAsTheDaemonDoes(owner.output, variant.parserOption, listedNames);
    EXPECT_TRUE(parsed.faults.isEmpty())
        << parsed.faults.size() << " faults, first: " << parsed.faults.value(0).toStdString();
    QStringList notCompletedOnceAsFull;
    for (const QString& name : listedNames) {
        if (parsed.completions.value(name) != QStringList{"FULL"})
            notCompletedOnceAsFull << name + ": " + parsed.completions.value(name).join(",");
    }
    EXPECT_TRUE(notCompletedOnceAsFull.isEmpty())
        << notCompletedOnceAsFull.size()
        << " files, first: " << notCompletedOnceAsFull.value(0).toStdString();

    // The tool's own grammar: every stdout line a record, rates with their unit, no name twice
    // complete.
    ProgressLines lines = ProgressLines::read(owner.output.toUtf8(), variant.orka);
    EXPECT_EQ(lines.completed().size(), paths.size());
    EXPECT_TRUE(lines.faults.isEmpty())
        << lines.faults.size() << " faults, first: " << lines.faults.value(0).toStdString();
}

TEST_P(EngineRuns, WrongPasswordEndsWithPasswordMismatchAndStillFinishesOnce) {
    const Variant& variant = GetParam();
    ASSERT_TRUE(world.started());
    putAccount(variant);
    const QString source = world.makeFile("home/alice/Documents/a [1].txt", "some text");
    startEngine(variant, world.writeList("run/SourceA.txt", {source}), "not " + password);
    ASSERT_FALSE(HasFatalFailure());
    waitForTheFinish(1100ms);
    ASSERT_FALSE(HasFatalFailure());

    EXPECT_TRUE(owner.errors.contains("password mismatch")) << owner.errors.toStdString();
    EXPECT_EQ(childEnd.exitStatus, QProcess::NormalExit);
    EXPECT_NE(childEnd.exitCode, 0);
    EXPECT_FALSE(owner.output.contains("fname")) << owner.output.toStdString();
    EXPECT_EQ(storedBytes(variant), 0);
    EXPECT_FALSE(QFile::exists(world.stored(variant.user, source.mid(1))));
}

TEST_P(EngineRuns, PasswordIsOnNoCommandLineOnlyInTheToolsEnvironment) {
    const Variant& variant = GetParam();
    ASSERT_TRUE(world.started());
    startSlowTransfer(variant, 2 * 1024 * 1024, 512);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(waitForMovement(variant)) << owner.errors.toStdString();

    const qint64 tool = engine.processId();
    const QByteArray toolCommandLine = procFile(tool, "cmdline");
    // The command line read is the tool's: it carries the list the engine was given.
    EXPECT_TRUE(toolCommandLine.contains("--files-from=" + world.path("run/SourceA.txt").toUtf8()));
    QList<qint64> processes{tool};
    processes << childrenOf(tool);
    EXPECT_EQ(processes.size(), variant.orka ? 1 : 2) << "the classic tool runs rsync as its child";
    for (const qint64 pid : processes) {
        const QByteArray commandLine = procFile(pid, "cmdline");
        EXPECT_FALSE(commandLine.isEmpty()) << pid;
        EXPECT_FALSE(commandLine.contains(password.toUtf8())) << commandLine.toStdString();
        EXPECT_FALSE(commandLine.contains("wörd")) << commandLine.toStdString();
    }
    const QByteArray variable = QByteArray(variant.passwordVariable) + "=" + password.toUtf8();
    EXPECT_TRUE(procFile(tool, "environ").split('\0').contains(variable));
    EXPECT_FALSE(qEnvironmentVariableIsSet(variant.passwordVariable));

    engine.stopProcess();
    waitForTheFinish(100ms);
}

INSTANTIATE_TEST_SUITE_P(BothAccountKinds, EngineRuns, testing::Values(classicAccount, orkaAccount),
                         [](const testing::TestParamInfo<Variant>& info) { return info.param.name; });

TEST_F(EngineEndToEnd, ThreeInTheCancelFileEndsALargeOrkaTransferWithinASecond) {
    ASSERT_TRUE(world.started());
    startSlowTransfer(orkaAccount, 4 * 1024 * 1024, 512);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(waitForMovement(orkaAccount)) << owner.errors.toStdString();

    const auto written = std::chrono::steady_clock::now();
    writeText(cancelFile, "3");
    ASSERT_TRUE(runUntil([this] { return childEnd.ended; }, 5s));
    EXPECT_LT(millisecondsSince(written, childEnd.when), 1000);
    waitForTheFinish(300ms);

    EXPECT_EQ(childEnd.exitStatus, QProcess::NormalExit);
    EXPECT_EQ(childEnd.exitCode, 20);
    EXPECT_TRUE(owner.errors.contains("received SIGINT, SIGTERM, or SIGHUP (code 20)"))
        << owner.errors.toStdString();
    EXPECT_LT(storedBytes(orkaAccount), slowContents.size());
}

// The daemon's classic engines have no cancel file: it kills them. The transfer, the tool's rsync
// child included, must then end at once.
TEST_F(EngineEndToEnd, StopProcessEndsALargeClassicTransferWithinASecond) {
    ASSERT_TRUE(world.started());
    startSlowTransfer(classicAccount, 4 * 1024 * 1024, 512);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(waitForMovement(classicAccount)) << owner.errors.toStdString();
    const QList<qint64> rsync = childrenOf(engine.processId());
    ASSERT_EQ(rsync.size(), 1);

    const auto stopped = std::chrono::steady_clock::now();
    engine.stopProcess();
    const auto transferRuns = [&] { return !childEnd.ended || StandinWorld::processRuns(rsync.first()); };
    ASSERT_TRUE(runUntil([&] { return !transferRuns(); }, 5s));
    EXPECT_LT(millisecondsSince(stopped, std::chrono::steady_clock::now()), 1000);
    waitForTheFinish(300ms);

    EXPECT_EQ(childEnd.exitStatus, QProcess::CrashExit);
    EXPECT_LT(storedBytes(classicAccount), slowContents.size());
}

// "-1" in the throttle file holds the transfer: nothing more reaches the account while it is
// there, the engine stays alive, and with the value restored the file completes.
TEST_F(EngineEndToEnd, MinusOneInTheThrottleFileHoldsAnOrkaTransferUntilTheValueIsRestored) {
    ASSERT_TRUE(world.started());
    const QString source = startSlowTransfer(orkaAccount, 1024 * 1024, 512);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(waitForMovement(orkaAccount)) << owner.errors.toStdString();

    writeText(throttleFile, "-1");
    runFor(500ms);
    const qint64 held = storedBytes(orkaAccount);
    qint64 largest = held;
    QElapsedTimer pause;
    pause.start();
    runUntil(
        [&] {
            largest = std::max(largest, storedBytes(orkaAccount));
            return pause.elapsed() >= 3000;
        },
        4s);
    EXPECT_EQ(largest, held);
    EXPECT_LT(held, slowContents.size());
    EXPECT_TRUE(engine.isRunning());
    EXPECT_EQ(owner.finished, 0);

    writeText(throttleFile, "100");
    waitForTheFinish(300ms);
    EXPECT_EQ(childEnd.exitCode, 0) << owner.errors.toStdString();
    EXPECT_TRUE(owner.errors.isEmpty()) << owner.errors.toStdString();
    EXPECT_EQ(sha256(world.stored(orkaAccount.user, source.mid(1))), sha256(source));
    const ParsedProgress parsed =
        parseAsTheDaemonDoes(owner.output, orkaAccount.parserOption, {source.mid(1)});
    EXPECT_TRUE(parsed.faults.isEmpty()) << parsed.faults.value(0).toStdString();
    EXPECT_EQ(parsed.completions.value(source.mid(1)), QStringList{"FULL"});
}

} // namespace
