/*
 * Plants faults in an account's stored entry and checks how the transfer tools act them out.
 * FaultWorld prepares two small source files and the engine command lines; a test writes an
 * account with fault keys through putAccount(), runs a transfer, and compares the exit code,
 * standard error, error file and stored files. The accounts table on disk links the test and the
 * tools: the tools run as separate processes and take counted faults out of it, so the tests read
 * it back through storedAccount(). The transfers of one fixture share an error file unless a test
 * names another.
 */
#include "PropertyList.h"
#include "StandinWorld.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

const QString kPassword = "fault password";

// One account of each kind with a small backup set, and the daemon's engine command lines.
struct FaultWorld {
    // The paths and files below are derived from this world, so it must be constructed before
    // them.
    StandinWorld world;
    QString list;
    QString errorLog;
    QString cancelFile;
    QString throttleFile;
    QStringList files;

    // Makes the run folder before anything is written in it, then two source files and their list.
    // The cancel and throttle files are only named, not written.
    FaultWorld() {
        QDir().mkpath(world.path("run"));
        errorLog = world.path("run/errors.txt");
        cancelFile = world.path("run/cancel.txt");
        throttleFile = world.path("run/NVThrottle.txt");
        for (const QString name : {"home/ann/a.txt", "home/ann/b.txt"})
            files << world.makeFile(name, randomBytes(3000) + name.toUtf8());
        list = world.writeList("run/source.txt", files);
    }

    // Starts from a fresh account each time and lays the given keys over it, so the map passed in
    // carries nothing over from an earlier fault. An empty map gives an account that works.
    void putAccount(const QString& user, bool orka, const QVariantMap& fault) {
        QVariantMap account = orka ? world.orkaAccount(kPassword) : world.classicAccount(kPassword);
        for (auto it = fault.cbegin(); it != fault.cend(); ++it)
            account.insert(it.key(), it.value());
        world.putAccount(user, account);
    }

    // Reads the table from disk at each call, because the tools change it from their own
    // processes. A user without an entry gives an empty map, in which contains() is false and
    // numbers read as 0.
    QVariantMap storedAccount(const QString& user) const {
        return PropertyList::readDictionary(world.storage() + "/accounts.plist").value(user).toMap();
    }

    // The classic command line takes no control files and its destination has no closing slash;
    // the Orka one below has both.
    QStringList classicEngine(const QString& user) const {
        return world.classicEngineArguments(errorLog, list, user + "@127.0.0.1::tessary");
    }

    QStringList orkaEngine(const QString& user) const {
        return world.orkaEngineArguments(errorLog, throttleFile, cancelFile, list,
                                         user + "@127.0.0.1::tessary/");
    }

    // Picks program, command line and password variable together, since they must match, and
    // returns the result with the exit code and both output streams.
    StandinWorld::Result transfer(const QString& user, bool orka) const {
        return orka
                   ? world.run("ExecuterPathOrka", orkaEngine(user), {{"ORKA_PASSWORD", kPassword}})
                   : world.run("SchedulerExecuterPath", classicEngine(user), {{"RSYNC_PASSWORD", kPassword}});
    }

    // Looks at the first file of the set only; mid(1) turns its absolute path into the path below
    // the account's folder.
    bool stored(const QString& user) const {
        return QFileInfo::exists(world.stored(user, files.at(0).mid(1)));
    }
    QByteArray errorFile() const { return fileContents(errorLog); }
};

// Every error text the daemon classifies, as the account's fault: the transfer prints it on
// standard error and in the error file, closed by the tool's own last line, ends with the
// status the text implies, moves nothing, and does so again at the next transfer.
TEST(TransferFault, EveryClassifiedErrorTextFailsEachTransferTheWayTheToolReportsIt) {
    FaultWorld fixture;
    ASSERT_TRUE(fixture.world.started());
    // The text may hold several lines, which are looked for one by one. The closing line is the
    // one the tool adds itself, and it opens with "rsync error" or "nvorka error" depending on the
    // tool.
    struct Case {
        const char* text;
        bool orka;
        int exitCode;
        const char* closingLine;
    };
    // No case sets faultExitCode, so the status has to come from the text. The opening alone does
    // not settle it: "@ERROR: unauthorized user" ends with 5, but "@ERROR: encryption verification
    // failed" with 11.
    const std::vector<Case> cases{
        {"rsync: failed to connect to 127.0.0.1: Connection refused (111)", false, 10,
         "rsync error: error in socket IO (code 10)"},
        {"rsync: read error: Operation timed out (110)\nrsync error: timeout in data send/receive (code 30) "
         "at "
         "io.c(197)",
         false, 30, "rsync error: timeout in data send/receive (code 30)"},
        {"SFERROR: \"/home/ann/gone.txt\",\"No such file or directory\"", false, 23,
         "rsync error: some files could not be transferred (code 23)"},
        {"rsync: mkstemp \"/home/ann/.a.txt.Xy\" failed: File name too long (36)", false, 23,
         "rsync error: some files could not be transferred (code 23)"},
        {"@ERROR: account is under maintenance", false, 5,
         "rsync error: error starting client-server protocol"},
        {"@ERROR: protocol version mismatch", true, 5, "nvorka error: error starting client-server protocol"},
        {"@ERROR: encryption verification failed", true, 11, "nvorka error: error in file IO (code 11)"},
        {"@ERROR: unauthorized user", true, 5, "nvorka error: error starting client-server protocol"},
        {"nvorka: getaddrinfo: store.example 443: nodename nor servname provided, or not known", true, 10,
         "nvorka error: error in socket IO (code 10)"},
        {"IOERROR [/home/ann/a.txt], : Permission denied (13)", true, 23,
         "nvorka error: some files could not be transferred (code 23)"},
        {"[skipped-over limit] /home/ann/a.txt\nnvorka error: some files could not be transferred due to "
         "quota "
         "over limit",
         true, 23, "nvorka error: some files could not be transferred (code 23)"},
    };
    for (const Case& fault : cases) {
        SCOPED_TRACE(fault.text);
        const QString user = fault.orka ? "olga" : "alice";
        // Without a faultCount the fault stays in the entry, which the two attempts and the last
        // check of the round rely on.
        fixture.putAccount(user, fault.orka, {{"fault", fault.text}});
        for (int attempt = 0; attempt < 2; ++attempt) {
            const StandinWorld::Result result = fixture.transfer(user, fault.orka);
            EXPECT_EQ(result.exitCode, fault.exitCode);
            // The timeout case, for one, has two lines, and both have to appear in standard error
            // and in the error file.
            for (const QString& line : QString(fault.text).split('\n')) {
                EXPECT_TRUE(result.errors.contains(line.toUtf8())) << result.errors.toStdString();
                EXPECT_TRUE(fixture.errorFile().contains(line.toUtf8()));
            }
            EXPECT_TRUE(result.errors.contains(fault.closingLine)) << result.errors.toStdString();
            // Standard output carries the progress records, so an empty one means that no file was
            // reported as moving.
            EXPECT_TRUE(result.output.isEmpty()) << result.output.toStdString();
            EXPECT_FALSE(fixture.stored(user));
        }
        // Two transfers have met the fault by now and the entry still holds it word for word.
        EXPECT_EQ(fixture.storedAccount(user).value("fault").toString(), fault.text);
    }
}

// A counted fault fails exactly that many transfers; then the entry is clean and transfers
// work, for either tool.
TEST(TransferFault, ACountedFaultFailsThatManyTransfersAndThenLeavesTheAccount) {
    FaultWorld fixture;
    ASSERT_TRUE(fixture.world.started());
    for (const bool orka : {false, true}) {
        SCOPED_TRACE(orka ? "orka" : "classic");
        const QString user = orka ? "olga" : "alice";
        // The count runs 2, then 1 after the first failure, and after the second both keys are
        // gone; the third transfer finds a normal account. The same text gives status 10 with
        // either tool.
        fixture.putAccount(user, orka,
                           {{"fault", "rsync: failed to connect to 127.0.0.1: Connection refused (111)"},
                            {"faultCount", 2}});
        EXPECT_EQ(fixture.transfer(user, orka).exitCode, 10);
        EXPECT_EQ(fixture.storedAccount(user).value("faultCount").toInt(), 1);
        EXPECT_EQ(fixture.transfer(user, orka).exitCode, 10);
        // The used-up fault is removed from the entry and not kept with a count of 0, so
        // contains() is the right question here.
        EXPECT_FALSE(fixture.storedAccount(user).contains("fault"));
        EXPECT_FALSE(fixture.storedAccount(user).contains("faultCount"));
        const StandinWorld::Result working = fixture.transfer(user, orka);
        EXPECT_EQ(working.exitCode, 0) << working.errors.toStdString();
        EXPECT_TRUE(working.errors.isEmpty()) << working.errors.toStdString();
        EXPECT_TRUE(fixture.stored(user));
    }
}

// Exit status 0 turns the text into a warning: it is printed and the files still arrive, as
// with the tool's verification warnings.
TEST(TransferFault, AFaultWithExitStatusZeroIsAWarningBesideAWorkingTransfer) {
    FaultWorld fixture;
    ASSERT_TRUE(fixture.world.started());
    // Put together here because the warning names the first source file, whose path depends on the
    // world. No exit status is given with it: the text alone makes it a warning.
    const QString warning = "WARNING: " + fixture.files.at(0) +
                            " failed verification -- update retained (will try "
                            "again).";
    fixture.putAccount("alice", false, {{"fault", warning}, {"faultCount", 1}});
    const StandinWorld::Result result = fixture.transfer("alice", false);
    EXPECT_EQ(result.exitCode, 0) << result.errors.toStdString();
    // Equality, not contains(): the warning must stand alone, without the closing line that a
    // failure gets. Trimming takes off the line end.
    EXPECT_EQ(QString::fromUtf8(result.errors).trimmed(), warning);
    EXPECT_TRUE(fixture.errorFile().contains(warning.toUtf8()));
    EXPECT_FALSE(result.errors.contains("rsync error:"));
    EXPECT_TRUE(fixture.stored("alice"));

    // The other direction: an explicit faultExitCode decides the status, and the tool's closing
    // line follows that number.
    fixture.putAccount("alice", false,
                       {{"fault", "rsync: connection unexpectedly closed"}, {"faultExitCode", 12}});
    const StandinWorld::Result chosen = fixture.transfer("alice", false);
    EXPECT_EQ(chosen.exitCode, 12);
    EXPECT_TRUE(chosen.errors.contains("rsync error: error in rsync protocol data stream (code 12)"));
}

// A failure the tool tells by its exit status alone, or only in its error file: nothing reaches
// standard error, and nothing is stored.
TEST(TransferFault, AFaultCanBeToldOnlyByTheExitStatusOrOnlyInTheErrorFile) {
    FaultWorld fixture;
    ASSERT_TRUE(fixture.world.started());
    const QString text = "IOERROR [" + fixture.files.at(0) + "], : Input/output error (5)";
    // An invalid QVariant means that no exit status is set, so the text decides: the IOERROR line
    // gives 23. With "none" the chosen 12 is the only sign of the failure.
    const struct {
        const char* output;
        QVariant exitCode;
        int expectedCode;
        bool inErrorFile;
    } cases[] = {{"none", 12, 12, false}, {"errorFile", QVariant(), 23, true}};
    // All runs share one error file and one text, so the order counts: the rounds that must leave
    // the text out of the file come before those that put it there.
    for (const auto& check : cases) {
        for (const bool orka : {false, true}) {
            SCOPED_TRACE(std::string(check.output) + (orka ? " orka" : " classic"));
            const QString user = orka ? "olga" : "alice";
            QVariantMap fault{{"fault", text}, {"faultOutput", check.output}, {"faultCount", 1}};
            // The key is left out entirely when no status is chosen, so the entry holds no empty
            // value in its place.
            if (check.exitCode.isValid())
                fault["faultExitCode"] = check.exitCode;
            fixture.putAccount(user, orka, fault);
            const StandinWorld::Result result = fixture.transfer(user, orka);
            EXPECT_EQ(result.exitCode, check.expectedCode);
            EXPECT_TRUE(result.errors.isEmpty()) << result.errors.toStdString();
            // Compares two truth values, so it checks both ways: the text must be in the file for
            // "errorFile" and must be missing for "none".
            EXPECT_EQ(fixture.errorFile().contains(text.toUtf8()), check.inErrorFile)
                << fixture.errorFile().toStdString();
            EXPECT_FALSE(fixture.stored(user));
            // The count of 1 is used up by this transfer, and the output choice has to leave the
            // entry along with the fault.
            EXPECT_FALSE(fixture.storedAccount(user).contains("faultOutput"));
        }
    }
}

// The two engines of a run start together: a fault asked once fails exactly one of them.
TEST(TransferFault, TwoTransfersStartedTogetherTakeAFaultOfOneOnlyOnce) {
    FaultWorld fixture;
    ASSERT_TRUE(fixture.world.started());
    fixture.putAccount("alice", false,
                       {{"fault", "@ERROR: account is under maintenance"}, {"faultCount", 1}});
    // The second engine gets an error file of its own so that the two do not write into the same
    // one. The option must be spelled exactly as the engine's list has it: if it were not found,
    // indexOf() would give -1, which is no valid position to replace.
    QStringList second = fixture.classicEngine("alice");
    second.replace(second.indexOf("--errlog-from=" + fixture.errorLog),
                   "--errlog-from=" + fixture.world.path("run/errors2.txt"));
    const std::unique_ptr<QProcess> one = fixture.world.start(
        "SchedulerExecuterPath", fixture.classicEngine("alice"), {{"RSYNC_PASSWORD", kPassword}});
    const std::unique_ptr<QProcess> two =
        fixture.world.start("SchedulerExecuterPath", second, {{"RSYNC_PASSWORD", kPassword}});
    // Both are already running, so the order of the two waits does not affect how they compete for
    // the fault.
    ASSERT_TRUE(one->waitForFinished(60000));
    ASSERT_TRUE(two->waitForFinished(60000));
    // Either engine may take the fault, so the codes are counted and not tied to a process: 5 and
    // 0 pass in any order, while 5 and 5 would mean the fault was taken twice and 0 and 0 that
    // nobody took it.
    const QList<int> codes{one->exitCode(), two->exitCode()};
    EXPECT_EQ(codes.count(5), 1) << codes[0] << " " << codes[1];
    EXPECT_EQ(codes.count(0), 1) << codes[0] << " " << codes[1];
    EXPECT_FALSE(fixture.storedAccount("alice").contains("fault"));
}

// Only a fault needs the table's lock: while another program holds it (the account service
// changing an account, a transfer taking its fault), the transfers of accounts without a fault
// go on. The lock would otherwise hold them until it went stale.
TEST(TransferFault, ATransferWithoutAFaultDoesNotWaitForTheTablesLock) {
    FaultWorld fixture;
    ASSERT_TRUE(fixture.world.started());
    // Both accounts are written before the lock is taken; from then on the test itself leaves the
    // table alone.
    fixture.putAccount("alice", false, {});
    fixture.putAccount("olga", true, {});
    QLockFile lock(fixture.world.storage() + "/accounts.plist.lock");
    // Does not wait: called without a time, tryLock() fails at once if somebody else has the lock.
    // The lock object then holds it until the test ends, over both rounds.
    ASSERT_TRUE(lock.tryLock());
    for (const bool orka : {false, true}) {
        SCOPED_TRACE(orka ? "Orka" : "classic");
        const QString user = orka ? "olga" : "alice";
        const std::unique_ptr<QProcess> transfer =
            orka ? fixture.world.start("ExecuterPathOrka", fixture.orkaEngine(user),
                                       {{"ORKA_PASSWORD", kPassword}})
                 : fixture.world.start("SchedulerExecuterPath", fixture.classicEngine(user),
                                       {{"RSYNC_PASSWORD", kPassword}});
        // Well before the lock's stale time of 30 s.
        EXPECT_TRUE(transfer->waitForFinished(20000));
        EXPECT_EQ(transfer->exitCode(), 0) << transfer->readAllStandardError().toStdString();
        EXPECT_TRUE(fixture.stored(user));
        // Matters only when the wait above ran out: the tool is then ended here and does not go on
        // into the next round. After a normal end both calls do nothing.
        transfer->kill();
        transfer->waitForFinished();
    }
}

} // namespace
