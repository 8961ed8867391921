#include "EngineErrorText.h"
#include "ClassicEngine.h"
#include "FailedFileLines.h"
#include "OrkaEngine.h"
#include "RunErrorHost.h"
#include "RunErrorReport.h"
#include "RunProfile.h"
#include "TempRoot.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <optional>

namespace {

// A program's run as the error handling sees it: its fields, and what it was asked to do.
class RecordingErrorHost : public RunErrorHost {
public:
    RecordingErrorHost(const EngineKind& kind, RunProfile profile, QString errorFolder)
        : mKind(kind), mProfile(std::move(profile)), mErrorFolder(std::move(errorFolder)) {}

    Fields errorFields() override {
        return {texts[0],     texts[1],   retry[0],        retry[1], underMaintenance,
                quotaReached, encryption, errorInTransfer, failures, verificationFailures};
    }
    const EngineKind& errorKind() const override { return mKind; }
    const RunProfile& errorProfile() const override { return mProfile; }
    bool runCancelled() const override { return cancelled; }
    QString toolPath() const override { return "/opt/tool/transfer"; }
    int engineNumber(const NorvaneProcessLib*) const override { return engine; }
    QString errorFilePath(int number) const override { return mErrorFolder + QString("/Err%1").arg(number); }
    bool handleCancelledAccount(const QString&) override {
        ++accountChecks;
        return accountRefused;
    }
    void localDiskFull() override { ++disksFull; }
    void closeProgressWindow() override { ++windowsClosed; }
    void stopListsAndEngines() override { ++enginesStopped; }
    void cleanUpRun() override { ++cleanUps; }
    void lookUpMovedAccount() override { ++lookUps; }
    void traceLine(const QString& line) override { traces << line; }
    void writeSessionLines(const QStringList& lines) override { session << lines; }
    void writePermissionDeniedFolders() override {}

    int engine = 1;
    bool cancelled = false;
    bool accountRefused = false;
    int accountChecks = 0;
    QString texts[2];
    bool retry[2] = {false, false};
    bool underMaintenance = false;
    bool quotaReached = false;
    int encryption = 0;
    bool errorInTransfer = false;
    int failures = 0;
    int verificationFailures = 0;
    int windowsClosed = 0;
    int enginesStopped = 0;
    int cleanUps = 0;
    int lookUps = 0;
    int disksFull = 0;
    QStringList traces;
    QStringList session;

private:
    const EngineKind& mKind;
    RunProfile mProfile;
    QString mErrorFolder;
};

class EngineErrorTextTest : public ::testing::Test {
protected:
    void writeErrorFile(int engine, const QByteArray& bytes) const {
        QFile file(root.path(QString("errors/Err%1").arg(engine)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    TempRoot root;
    const ClassicEngine classic;
    const OrkaEngine orka;

    void SetUp() override { ASSERT_TRUE(QDir().mkpath(root.path("errors"))); }
};

struct BadInput {
    const char* name;
    // None: no error file at all.
    std::optional<QByteArray> bytes;
    // The text is read and kept for the report; a file that is not UTF-8 text is not read at all.
    bool kept;
    // The failed files the end-of-run report counts; -1: one per line.
    int failures;
    // The report names a file in the session log.
    bool named;
};

QByteArray repeated(const QByteArray& line, int times) {
    QByteArray bytes;
    bytes.reserve(line.size() * times);
    for (int i = 0; i < times; ++i)
        bytes += line;
    return bytes;
}

QByteArray everyByte() {
    QByteArray bytes;
    for (int value = 0; value < 256; ++value)
        bytes += char(value);
    return repeated(bytes, 64);
}

// Error files of any size and encoding are read, classified and counted by either program without
// a crash; a missing or empty one changes nothing, and one that is not UTF-8 text is dropped whole.
TEST_F(EngineErrorTextTest, ErrorFilesOfAnySizeOrEncodingAreCountedNeverFatal) {
    const QByteArray ioError = "IOERROR [/h/a.txt], : Permission denied (13)\n";
    const BadInput inputs[] = {
        {"missing", std::nullopt, false, 0, false},
        {"empty", QByteArray(), false, 0, false},
        {"only line ends", repeated("\n", 1 << 21) + "\r", true, 0, false},
        {"5 MB of distinct failed files",
         [] {
             QByteArray bytes;
             for (int i = 0; bytes.size() < 5 * 1024 * 1024; ++i)
                 bytes += "IOERROR [/h/" + QByteArray::number(i) + "], : Permission denied (13)\n";
             return bytes;
         }(),
         true, -1, true},
        {"every byte value", everyByte(), false, 0, false},
        {"invalid UTF-8 around a failed file",
         "\xff\xfe\xc3(\n" + ioError + "\xed\xa0\x80\xf8\x88\x80\x80\x80\n", false, 0, false},
        {"a line of 1 MB", "IOERROR [" + QByteArray(1 << 20, 'p') + "], : " + QByteArray(16, 'r') + "\n",
         true, 1, true},
        {"a bracket pair backwards", "IOERROR ]/h/a[, : Permission denied\n", true, 1, false},
        {"24 MB of one failed file", repeated(ioError, 24 * 1024 * 1024 / ioError.size()), true, 1, true},
    };
    for (const BadInput& input : inputs)
        for (const RunProfile& profile : {RunProfile::daemon(), RunProfile::application()}) {
            SCOPED_TRACE(input.name);
            SCOPED_TRACE(profile.name.toStdString());
            RecordingErrorHost host(orka, profile, root.path("errors"));
            QFile::remove(root.path("errors/Err1"));
            if (input.bytes)
                writeErrorFile(1, *input.bytes);
            EngineErrorText(host).fromErrorFile(nullptr);
            RunErrorReport(host).write();
            EXPECT_EQ(host.texts[0].isEmpty(), !input.kept);
            EXPECT_TRUE(host.texts[1].isEmpty());
            if (input.failures >= 0)
                EXPECT_EQ(host.failures, input.failures);
            else
                EXPECT_EQ(host.failures, input.bytes->count('\n'));
            EXPECT_EQ(host.errorInTransfer, host.failures > 0);
            EXPECT_EQ(!host.session.isEmpty(), input.named);
        }
}

// The application keeps going through the rows below when its error file tells of maintenance:
// the account is marked, nothing is retried, neither engine, and the run is not ended at once;
// while the engine runs the same text ends the run. The daemon only marks the account.
TEST_F(EngineErrorTextTest, MaintenanceInTheErrorFileClearsTheApplicationsRetries) {
    struct Case {
        const char* name;
        RunProfile profile;
        const EngineKind& kind;
        bool fromFile;
        bool retriesLeft;
        int cleanUps;
    };
    const Case cases[] = {
        {"application, error file", RunProfile::application(), classic, true, false, 0},
        {"application, while running", RunProfile::application(), classic, false, true, 1},
        {"daemon orka, error file", RunProfile::daemon(), orka, true, true, 0},
        {"daemon orka, while running", RunProfile::daemon(), orka, false, true, 1},
    };
    const QString text = "@ERROR: account is under maintenance\nrsync error: error (code 5)\n";
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        RecordingErrorHost host(test.kind, test.profile, root.path("errors"));
        host.engine = 2;
        host.retry[0] = host.retry[1] = true;
        if (test.fromFile) {
            writeErrorFile(2, text.toUtf8());
            EngineErrorText(host).fromErrorFile(nullptr);
        } else {
            EngineErrorText(host).fromOutput(text, nullptr);
        }
        EXPECT_TRUE(host.underMaintenance);
        EXPECT_EQ(host.retry[0], test.retriesLeft);
        EXPECT_EQ(host.retry[1], test.retriesLeft);
        EXPECT_EQ(host.cleanUps, test.cleanUps);
    }
}

// What stops an Orka run is carried out whatever else the text says, also for a cancelled run: an
// encryption failure closes the window and leaves nothing to keep; a full quota ends the retries
// and the application stops its engines at once. The application asks about a refused account
// before anything else; the daemon only for a text it goes on to classify.
TEST_F(EngineErrorTextTest, StopSignalsAreCarriedOutByEachProgramsHost) {
    struct Case {
        const char* name;
        bool application;
        bool cancelled;
        bool accountRefused;
        QString text;
        int encryption;
        bool quotaReached;
        int enginesStopped;
        int windowsClosed;
        int accountChecks;
        bool retry;
        bool kept;
    };
    const QString quota = "nvorka error: some files could not be transferred due to quota over limit\n";
    const QString refused = "@ERROR: account has been cancelled\n";
    const Case cases[] = {
        {"daemon, encryption", false, false, false, "encryption verification failed\n", 1, false, 0, 1, 0,
         false, false},
        {"application, encryption of a cancelled run", true, true, false, "encryption verification failed\n",
         1, false, 0, 1, 0, false, false},
        {"daemon, quota", false, false, false, quota, 0, true, 0, 0, 1, false, true},
        {"application, quota", true, false, false, quota, 0, true, 1, 0, 1, false, true},
        {"daemon, quota of a cancelled run", false, true, false, quota, 0, true, 0, 0, 0, false, true},
        {"daemon, refused account", false, false, true, refused, 0, false, 0, 0, 1, false, false},
        {"daemon, refused account of a cancelled run", false, true, true, refused, 0, false, 0, 0, 0, false,
         true},
        {"application, refused account of a cancelled run", true, true, true, refused, 0, false, 0, 0, 1,
         false, false},
        {"application, account kept", true, false, false,
         "nvorka: failed to connect: Connection refused (61)\n", 0, false, 0, 0, 1, true, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        RecordingErrorHost host(orka, test.application ? RunProfile::application() : RunProfile::daemon(),
                                root.path("errors"));
        host.cancelled = test.cancelled;
        host.accountRefused = test.accountRefused;
        writeErrorFile(1, test.text.toUtf8());
        EngineErrorText(host).fromErrorFile(nullptr);
        EXPECT_EQ(host.encryption, test.encryption);
        EXPECT_EQ(host.quotaReached, test.quotaReached);
        EXPECT_EQ(host.enginesStopped, test.enginesStopped);
        EXPECT_EQ(host.windowsClosed, test.windowsClosed);
        EXPECT_EQ(host.accountChecks, test.accountChecks);
        EXPECT_EQ(host.retry[0], test.retry);
        EXPECT_EQ(!host.texts[0].isEmpty(), test.kept);
    }
}

// No retry can pass a refused account or a full local disk: the application asks about a refused
// account whatever the kind, and hears of a full disk after the message naming its file. A full
// disk means nothing to the daemon's column.
TEST_F(EngineErrorTextTest, TheApplicationStopsForARefusedAccountAndAFullDisk) {
    struct Case {
        const char* name;
        const EngineKind& kind;
        bool application;
        QString text;
        int accountChecks;
        int disksFull;
        bool retry;
        QStringList session;
    };
    const QString diskFull = "nvorka: write failed on [/r/a.txt]: No space left on device (28)\n";
    const Case cases[] = {
        {"application, classic refusal",
         classic,
         true,
         "@ERROR: account has been expired\nrsync error: error starting client-server protocol (code 5)\n",
         1,
         0,
         false,
         {}},
        {"application, orka refusal",
         orka,
         true,
         "@ERROR: password mismatch\nnvorka error: error starting client-server protocol (code 5)\n",
         1,
         0,
         false,
         {}},
        {"application, full disk",
         orka,
         true,
         diskFull,
         1,
         1,
         false,
         {"Unable to continue restore [/r/a.txt], Reason: Insufficient disk space"}},
        {"daemon, full disk", orka, false, diskFull, 1, 0, false, {}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        RecordingErrorHost host(test.kind,
                                test.application ? RunProfile::application() : RunProfile::daemon(),
                                root.path("errors"));
        host.accountRefused = test.text.contains("@ERROR");
        EngineErrorText(host).fromOutput(test.text, nullptr);
        EXPECT_EQ(host.accountChecks, test.accountChecks);
        EXPECT_EQ(host.disksFull, test.disksFull);
        EXPECT_EQ(host.retry[0], test.retry);
        EXPECT_EQ(host.session, test.session);
    }
}

// The application names the local files its Orka engine could not read or write in its session
// logs and trace as the text arrives; the daemon leaves them to the end-of-run report.
TEST_F(EngineErrorTextTest, TheApplicationNamesLocalFileErrorsAtOnce) {
    const QString text = "nvorka: [/h/b] Path not Found\nnvorka: failed to stat [/h/c]: Permission denied\n";
    const QStringList named{"Error: /h/b Reason: Path not Found", "Error: /h/c Reason: Permission denied"};
    for (const bool application : {false, true}) {
        SCOPED_TRACE(application ? "application" : "daemon");
        RecordingErrorHost host(orka, application ? RunProfile::application() : RunProfile::daemon(),
                                root.path("errors"));
        EngineErrorText(host).fromOutput(text, nullptr);
        EXPECT_EQ(host.session, application ? named : QStringList());
        for (const QString& line : named)
            EXPECT_EQ(host.traces.contains(line), application);
    }
}

// Each program traces an error text in its own words and names the classic tool its own way in a
// text from standard error; both name it by its path in a text from the error file.
TEST_F(EngineErrorTextTest, EachProgramTracesTheTextInItsOwnWords) {
    struct Case {
        const char* name;
        bool application;
        bool fromFile;
        QStringList traces;
    };
    const QString text = "rsync: send \"/h/a\" failed: Connection reset by peer (104)";
    const Case cases[] = {
        {"daemon, standard error",
         false,
         false,
         {"Start of getError:  ",
          "Engine two encountered an error  - (/opt/tool/transfer: send \"/h/a\" failed: Connection reset by "
          "peer (104))",
          "End of getError In NorvaneforMacController"}},
        {"application, standard error",
         true,
         false,
         {"Start of getError", "ERROR : " + text,
          "Mac: Engine two encountered an error  - (Norvane_Int_001: send \"/h/a\" failed: Connection reset "
          "by "
          "peer (104)) ",
          "End of getError  "}},
        {"daemon, error file",
         false,
         true,
         {"Engine two encountered an error  - (/opt/tool/transfer: send \"/h/a\" failed: Connection reset by "
          "peer (104))",
          "End of parseErrorFileforEngine  "}},
        {"application, error file",
         true,
         true,
         {"Start of parseErrorFileforEngine  ",
          "Mac: Engine two encountered an error  - (/opt/tool/transfer: send \"/h/a\" failed: Connection "
          "reset "
          "by peer (104)) ",
          "End of parseErrorFileforEngine  "}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        RecordingErrorHost host(classic, test.application ? RunProfile::application() : RunProfile::daemon(),
                                root.path("errors"));
        host.engine = 2;
        if (test.fromFile) {
            writeErrorFile(2, text.toUtf8());
            EngineErrorText(host).fromErrorFile(nullptr);
        } else {
            EngineErrorText(host).fromOutput(text, nullptr);
        }
        EXPECT_EQ(host.traces, test.traces);
    }
}

// The end-of-run report of each program over the same kept text: the daemon counts the lines
// that name one file and names each line; the application counts every error line, notes
// maintenance (which spares the run its failed-transfer mark) and names each file once.
TEST_F(EngineErrorTextTest, EachProgramsReportCountsAndNamesItsOwnWay) {
    struct Case {
        const char* name;
        bool application;
        bool orka;
        int failures;
        bool errorInTransfer;
        bool underMaintenance;
        QStringList session;
        // The report's lines are traced too.
        bool traced;
        QStringList traces;
    };
    const QString classicText = "@ERROR: account is under maintenance\n"
                                "SFERROR: \"/h/a\",\"No such file\"\n"
                                "SFERROR: \"/h/a\",\"Permission denied\"\n"
                                "rsync: link_stat \"/h/b\" failed: No such file or directory (2)\n"
                                "rsync error: some files could not be transferred (code 23)\n";
    const QString orkaText = "IOERROR [/h/a], : Permission denied (13)\n"
                             "IOERROR [/h/a], : Permission denied (13) again\n"
                             "nvorka error: some files could not be transferred (code 23)\n";
    const Case cases[] = {
        {"daemon, classic",
         false,
         false,
         3,
         true,
         false,
         {"Error: \"/h/a No such file\"", "Error: \"/h/a Permission denied\""},
         true,
         {"Exit of parseError  "}},
        {"application, classic",
         true,
         false,
         4,
         false,
         true,
         {"Error: \"/h/a \"No such file\""},
         false,
         {"Start of parseError  ", "End of parseError  "}},
        {"daemon, orka",
         false,
         true,
         2,
         true,
         false,
         {"Error: /h/a Reason: Permission denied (13)", "Error: /h/a Reason: Permission denied (13) again"},
         true,
         {"Exit of parseError  "}},
        {"application, orka",
         true,
         true,
         3,
         true,
         false,
         {"Error: /h/a Reason: Permission denied (13)"},
         false,
         {"Start of parseError  ", "End of parseError  "}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        RecordingErrorHost host(test.orka ? static_cast<const EngineKind&>(orka) : classic,
                                test.application ? RunProfile::application() : RunProfile::daemon(),
                                root.path("errors"));
        host.texts[1] = test.orka ? orkaText : classicText;
        RunErrorReport(host).write();
        EXPECT_EQ(host.failures, test.failures);
        EXPECT_EQ(host.errorInTransfer, test.errorInTransfer);
        EXPECT_EQ(host.underMaintenance, test.underMaintenance);
        EXPECT_EQ(host.session, test.session);
        for (const QString& line : test.session)
            EXPECT_EQ(host.traces.contains(line), test.traced);
        for (const QString& line : test.traces)
            EXPECT_TRUE(host.traces.contains(line)) << line.toStdString();
    }
}

std::optional<QString> reportOf(const std::optional<FailedFileLines::FailedFile>& file) {
    return file ? std::optional<QString>(file->report()) : std::nullopt;
}

// The per-file lines of both tools as each program's session log names them, and the bracketed
// path the Orka lines carry. The programs split a classic line at different quotes; the
// application names no source that vanished during the run.
TEST(FailedFileLines, NameTheFileAndReasonOfEachToolsLine) {
    using Column = ErrorClassifier::Column;
    struct Case {
        const char* name;
        QString line;
        std::optional<QString> classicDaemon;
        std::optional<QString> classicApplication;
        std::optional<QString> orka;
        std::optional<QString> pathInBack;
    };
    const std::nullopt_t none = std::nullopt;
    const Case cases[] = {
        {"orka line", "IOERROR [/Users/alice/x.txt], : Permission denied (13)", none, none,
         "Error: /Users/alice/x.txt Reason: Permission denied (13)", "/Users/alice/x.txt"},
        {"orka path holding brackets", "IOERROR [/h/[a]/b], : gone", none, none,
         "Error: /h/[a]/b Reason: gone", "/h/[a]/b"},
        {"orka line without a reason", "IOERROR [/h/a]", none, none, none, "/h/a"},
        {"orka brackets backwards", "IOERROR ]/h/a[, : gone", none, none, none, none},
        {"orka line not at its start", " IOERROR [/h/a], : gone", none, none, none, "/h/a"},
        {"no brackets", "IOERROR /h/a, : gone", none, none, none, none},
        {"classic line", "SFERROR: \"/Users/alice/x.txt\",\"Permission denied\"",
         "Error: \"/Users/alice/x.txt Permission denied\"",
         "Error: \"/Users/alice/x.txt \"Permission denied\"", none, none},
        {"classic line with an empty reason", "SFERROR: \"/h/a\",\"", none, "Error: \"/h/a \"", none, none},
        {"classic line split at a quote and comma only", "SFERROR: \"/h/a\",reason", none,
         "Error: \"/h/a reason", none, none},
        {"classic line of nine characters", "SFERROR: ", none, none, none, none},
        {"classic vanished source", "rsync: link_stat \"/h/a\",\"failed: No such file or directory (2)",
         "Error: nk_stat \"/h/a failed: No such file or directory (2)", none, none, none},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(reportOf(FailedFileLines::classicFile(test.line, Column::Daemon)), test.classicDaemon);
        EXPECT_EQ(reportOf(FailedFileLines::classicFile(test.line, Column::Application)),
                  test.classicApplication);
        EXPECT_EQ(reportOf(FailedFileLines::orkaFile(test.line)), test.orka);
        EXPECT_EQ(FailedFileLines::pathInBack(test.line), test.pathInBack);
    }
}

} // namespace
