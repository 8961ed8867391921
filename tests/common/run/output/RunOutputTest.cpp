#include "RunOutput.h"

#include "ClassicEngine.h"
#include "EngineOutputChunk.h"
#include "Extention.h"
#include "NorvaneProcessLib.h"
#include "QuietRunHost.h"
#include "RunOutputState.h"
#include "RunProfile.h"
#include "RunState.h"
#include "TwoEngineRun.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

constexpr double kMiB = 1048576.0;

// The program's side of the output: every chunk as the run handed it over.
class RecordingHost : public QuietRunHost {
public:
    void engineOutput(const EngineOutputChunk& chunk, NorvaneProcessLib* engine) override {
        chunks << chunk;
        engines << engine;
    }

    QList<EngineOutputChunk::Line> lines() const {
        QList<EngineOutputChunk::Line> all;
        for (const EngineOutputChunk& chunk : chunks)
            all += chunk.lines;
        return all;
    }
    QStringList paths(bool EngineOutputChunk::Line::*flag) const {
        QStringList found;
        for (const EngineOutputChunk::Line& line : lines())
            if (line.*flag)
                found << line.record->path;
        return found;
    }

    void logRunLine(const QString& line) override { runLines << line; }

    QList<EngineOutputChunk> chunks;
    QList<NorvaneProcessLib*> engines;
    QStringList runLines;
};

// Output the transfer stand-in printed, in each of its two forms: a 75-character record, two
// complete full transfers with a line of other text between them, a record of the file "(null)"
// and a 76-character record of a file under way (3 MiB sent so far).
QByteArray recordedOutput(const QString& variant) {
    QFile file(QStringLiteral(NORVANE_RUN_GOLDEN "/progress-known-total-%1.txt").arg(variant));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << variant.toStdString();
    return file.readAll();
}

const QStringList kSent = {"/home/alice/a.txt", "/home/alice/b b.bin"};
constexpr double kSentBytes = 10240 + 2097152;
const char* const kVariants[] = {"classic", "orka"};

struct ProfileCase {
    const char* name;
    RunProfile profile;
    // The average over the rate samples the recorded output leaves, with the total known and
    // unknown: the daemon takes samples only with a known total; the application's status line
    // restarts its count, so its ring keeps the first sample and the latest.
    double averageKnown;
    double averageUnknown;
};

const ProfileCase kProfiles[] = {
    {"daemon", RunProfile::daemon(), (10240 + 2 * kMiB + kMiB) / 10, 51200},
    {"application", RunProfile::application(), (10240 + kMiB) / 10, (10240 + 2 * kMiB + kMiB) / 10},
};

// How the output reaches the run: whole, as one chunk; or through the engine's wrapper in pieces
// cut anywhere, inside a line and inside a character.
const struct {
    const char* name;
    int piece;
} kDeliveries[] = {
    {"one chunk", 0},
    {"pieces of 1 byte", 1},
    {"pieces of 7 bytes", 7},
    {"pieces of 64 bytes", 64},
};

// One run over its own state, lent as the programs lend theirs, with the in-sync total at 0.
struct Scene {
    explicit Scene(const RunProfile& profile, quint64 totalSize = 0) {
        Extention::setTotalSizeValue(0);
        output.mTotalSize = totalSize;
        run = std::make_unique<TwoEngineRun>(profile, kind, host, state, output);
    }
    ~Scene() { Extention::setTotalSizeValue(0); }

    // The engine was started on a list of the paths: the run believes its records of them.
    void listFor(int engine, const QStringList& paths) {
        run->output().engineTookList(engine, paths.join('\n'));
    }

    // Whole, as one chunk; or through the engine's wrapper in pieces of the given bytes.
    void deliver(const QByteArray& bytes, int piece, int engine = 1) {
        if (piece == 0) {
            run->output().parseOutput(QString::fromUtf8(bytes), run->engine(engine));
            return;
        }
        for (qsizetype at = 0; at < bytes.size(); at += piece)
            run->engine(engine)->getData(QProcess::StandardOutput, bytes.mid(at, piece));
    }
    int records() const {
        int count = 0;
        for (const EngineOutputChunk::Line& line : host.lines())
            count += line.record ? 1 : 0;
        return count;
    }

    const ClassicEngine kind;
    RecordingHost host;
    RunState state;
    RunOutputState output;
    std::unique_ptr<TwoEngineRun> run;
};

// Whatever the form, the program and the cuts, the two complete transfers are counted once each,
// the file under way moves only the counters, and the other lines are handed over as no record.
TEST(RunOutput, RecordedOutputOfBothFormsIsCountedAlikeForBothProgramsHoweverItIsCut) {
    for (const ProfileCase& p : kProfiles)
        for (const char* variant : kVariants)
            for (const auto& d : kDeliveries) {
                SCOPED_TRACE(std::string(p.name) + ", " + variant + ", " + d.name);
                Scene s(p.profile, 10485760);
                s.listFor(1, kSent);
                s.deliver(recordedOutput(variant), d.piece);

                EXPECT_EQ(s.state.mSuccessCount, 2);
                EXPECT_EQ(s.run->filesSent(), 2);
                EXPECT_EQ(s.run->bytesSent(), quint64(kSentBytes));
                EXPECT_EQ(s.output.mEngineOneBackupFileList.keys(), kSent);
                EXPECT_TRUE(s.output.mEngineTwoBackupFileList.isEmpty());
                EXPECT_DOUBLE_EQ(s.output.mUsedQuota, kSentBytes / kMiB);
                EXPECT_EQ(s.run->engine(1)->cumulativeSizeForSession(), 3145728);
                EXPECT_EQ(s.run->engine(2)->cumulativeSizeForSession(), 0);
                EXPECT_EQ(s.host.paths(&EngineOutputChunk::Line::recorded), kSent);
                EXPECT_EQ(s.host.paths(&EngineOutputChunk::Line::backedUp), kSent);
                const QList<EngineOutputChunk::Line> lines = s.host.lines();
                ASSERT_EQ(lines.size(), 6) << "every line that is not empty, once";
                const bool records[] = {false, true, false, true, false, true};
                for (int i = 0; i < 6; ++i)
                    EXPECT_EQ(lines[i].record.has_value(), records[i]) << "line " << i;
                ASSERT_TRUE(lines[5].figures);
                EXPECT_EQ(lines[5].figures->progressText(), "30.00%");
                EXPECT_DOUBLE_EQ(s.run->output().calulateAverageTransferSpeed(), p.averageKnown);
                for (NorvaneProcessLib* engine : s.host.engines)
                    EXPECT_EQ(engine, s.run->engine(1));
            }
}

TEST(RunOutput, WithTheTotalUnknownEachProgramTakesItsOwnRateSamples) {
    for (const ProfileCase& p : kProfiles)
        for (const char* variant : kVariants) {
            SCOPED_TRACE(std::string(p.name) + ", " + variant);
            Scene s(p.profile);
            s.listFor(1, kSent);
            s.deliver(recordedOutput(variant), 0);
            EXPECT_DOUBLE_EQ(s.run->output().calulateAverageTransferSpeed(), p.averageUnknown);
            EXPECT_EQ(s.host.lines().last().figures->progressText(), "0.15%") << "of the assumed 2 GiB";
        }
}

QByteArray classicLine(const QString& type, const QString& file, int percent, qint64 size) {
    const auto padded = [](qint64 value) { return QString("%1").arg(value, 19, 10, QChar('0')); };
    return ("[" + padded(size) + "][" + padded(size) + "][" + padded(size) + "][" + padded(0) + "][" +
            padded(0) + "][" + QString::number(percent) + "][1.00MB/s][00:00:01][" + type + "][" + file +
            "]\n")
        .toUtf8();
}

// A file engine one finished is not taken again when engine two reports it; an in-sync file joins
// the in-sync list and is neither recorded nor counted; a retry flag ends with its engine's next
// record, and both end when the run is complete.
TEST(RunOutput, AFileIsTakenOnceInTheRunAndInSyncFilesOnlyJoinTheInSyncList) {
    for (const ProfileCase& p : kProfiles) {
        SCOPED_TRACE(p.name);
        Scene s(p.profile, 100000);
        s.listFor(1, {"/home/alice/a"});
        s.listFor(2, {"/home/alice/a", "/home/alice/same"});
        s.state.mEngineOneRetryFlag = s.state.mEngineTwoRetryFlag = true;
        s.deliver(classicLine("INCREMENTAL", "home/alice/a", 100, 4096), 0, 1);
        EXPECT_FALSE(s.state.mEngineOneRetryFlag);
        EXPECT_TRUE(s.state.mEngineTwoRetryFlag);
        s.deliver(classicLine("INCREMENTAL", "home/alice/a", 100, 4096) +
                      classicLine("FILE IN SYNC", "home/alice/same", 100, 512),
                  0, 2);
        EXPECT_FALSE(s.state.mEngineTwoRetryFlag);
        EXPECT_EQ(s.state.mSuccessCount, 1);
        EXPECT_EQ(s.host.paths(&EngineOutputChunk::Line::recorded), QStringList{"/home/alice/a"});
        EXPECT_EQ(s.output.mTotalSyncFileList.keys(), QStringList{"/home/alice/same"});
        EXPECT_EQ(Extention::totalSizeValue(), 512);
        EXPECT_EQ(s.output.mSyncFilesCountTheFly, 1);
        EXPECT_DOUBLE_EQ(s.output.mUsedQuota, 0) << "only full transfers use quota";
        EXPECT_EQ(s.run->engine(2)->cumulativeSizeForSession(), 512);

        s.state.mEngineOneRetryFlag = s.state.mEngineTwoRetryFlag = true;
        s.deliver(classicLine("FULL", "home/alice/big", 40, 200000), 0, 2);
        EXPECT_FALSE(s.state.mEngineOneRetryFlag) << "complete: no retry is due";
        EXPECT_EQ(s.host.lines().last().figures->progressText(), "100.00%");
    }
}

TEST(RunOutput, OneInSyncRecordInTwoHundredIsDueOnTheWindow) {
    Scene s(RunProfile::daemon());
    QByteArray text;
    QStringList listed;
    for (int i = 1; i <= 400; ++i) {
        text += classicLine("FILE IN SYNC", QString("home/alice/s%1").arg(i), 100, 10);
        listed << QString("/home/alice/s%1").arg(i);
    }
    s.listFor(1, listed);
    s.deliver(text, 0);
    QStringList shown;
    for (const EngineOutputChunk::Line& line : s.host.lines())
        if (line.syncShown)
            shown << line.record->path;
    EXPECT_EQ(shown, (QStringList{"/home/alice/s200", "/home/alice/s400"}));
    EXPECT_EQ(s.state.mSuccessCount, 0);
}

// Output of any size or encoding is taken line by line without a crash: what is no record is
// handed over as none, and a record with a name of a megabyte is still a record.
TEST(RunOutput, OutputOfAnySizeOrEncodingIsTakenWithoutACrash) {
    QByteArray everyByte;
    for (int i = 0; i < 4096; ++i)
        everyByte += char(i % 256);
    const QByteArray longName = QByteArray(1024 * 1024, 'n');
    const struct {
        const char* name;
        QByteArray bytes;
        int records;
    } cases[] = {
        {"a megabyte of no form", QByteArray(1024 * 1024, '[') + "\n", 0},
        {"a megabyte of digits in brackets", "[" + QByteArray(1024 * 1024, '7') + "]\n", 0},
        {"binary bytes", everyByte + "\n", 0},
        {"carriage returns and NULs", QByteArray("\r\r\0\0[1][2]\r\n", 12), 0},
        {"a record of the file (null)", classicLine("FULL", "(null)", 100, 10), 0},
        {"a record with a name of a megabyte", classicLine("FULL", "home/" + longName, 100, 10), 1},
    };
    for (const auto& c : cases)
        for (const ProfileCase& p : kProfiles)
            for (int piece : {0, 4096}) {
                SCOPED_TRACE(std::string(c.name) + ", " + p.name + ", pieces of " + std::to_string(piece));
                Scene s(p.profile);
                s.listFor(1, {"/home/" + QString::fromLatin1(longName)});
                s.deliver(c.bytes, piece);
                EXPECT_EQ(s.records(), c.records);
                EXPECT_EQ(s.state.mSuccessCount, c.records);
                EXPECT_EQ(s.run->filesSent(), c.records);
            }
}

// A complete full-transfer record with the figures as given, in the column form.
QByteArray fullRecord(const QString& file, const QString& offset, const QString& size) {
    const QString zero = QString(19, '0');
    return QString("[%1][%2][%3][%3][%3][100][1.00MB/s][00:00:01][FULL][%4]\n")
        .arg(offset, size, zero, file)
        .toUtf8();
}

// A record no transfer of its file can have leaves the file failed, in both programs: it is
// neither counted, nor recorded, nor does it use quota, and the session log names the file. A
// record after the tool's own error for the file in the same start is not believed either; one
// read before that error (the two come through different pipes) is taken back. A new start of
// the engine begins afresh.
TEST(RunOutput, ARecordNoTransferCanHaveLeavesItsFileFailed) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath("report.pdf");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(5000, 'r'));
    file.close();
    const QString name = path.mid(1);
    const QByteArray error = QString("SFERROR: \"%1\",\"Permission denied\"\n").arg(path).toUtf8();
    enum class Error { None, Before, After, BeforeEarlierStart };
    const struct {
        const char* name;
        QString offset;
        QString size;
        Error error;
        bool believed;
    } cases[] = {
        {"a true record", "5000", "5000", Error::None, true},
        {"a small file's block headers on the wire", "9000", "5000", Error::None, true},
        {"compressed on the wire", "40", "5000", Error::None, true},
        {"a size below zero", "0", "-5", Error::None, false},
        {"an offset of 10^23", "100000000000000000000000", "5000", Error::None, false},
        {"more sent than the file and its headers", "9200", "5000", Error::None, false},
        {"a record after the tool's error for the file", "10", "10", Error::Before, false},
        {"the error read after the record", "10", "10", Error::After, false},
        {"an error of the engine's earlier start", "5000", "5000", Error::BeforeEarlierStart, true},
    };
    for (const auto& c : cases)
        for (const ProfileCase& p : kProfiles) {
            SCOPED_TRACE(std::string(c.name) + ", " + p.name);
            Scene s(p.profile);
            s.listFor(1, {path});
            if (c.error == Error::Before || c.error == Error::BeforeEarlierStart)
                s.run->output().engineErrorText(QString::fromUtf8(error), s.run->engine(1));
            if (c.error == Error::BeforeEarlierStart)
                s.listFor(1, {path});
            s.deliver(fullRecord(name, c.offset, c.size), 0);
            if (c.error == Error::After)
                s.run->output().engineErrorText(QString::fromUtf8(error), s.run->engine(1));

            EXPECT_EQ(s.state.mSuccessCount, c.believed ? 1 : 0);
            EXPECT_EQ(s.run->filesSent(), c.believed ? 1 : 0);
            EXPECT_EQ(s.output.mEngineOneBackupFileList.contains(path), c.believed);
            EXPECT_DOUBLE_EQ(s.output.mUsedQuota, c.believed ? 5000 / kMiB : 0)
                << "a full transfer stores the file, whatever crossed the wire";
            if (c.error != Error::After) {
                EXPECT_EQ(s.host.paths(&EngineOutputChunk::Line::recorded),
                          c.believed ? QStringList{path} : QStringList{});
            }
            EXPECT_EQ(s.host.runLines.filter("Error: " + path).size(), c.believed ? 0 : 1)
                << s.host.runLines.join('\n').toStdString();
        }
}

// The host hears of every chunk, an empty one too: the daemon checks its cut-off on each.
TEST(RunOutput, AnEmptyChunkStillReachesTheHost) {
    Scene s(RunProfile::daemon());
    s.run->output().parseOutput(QString(), s.run->engine(2));
    ASSERT_EQ(s.host.chunks.size(), 1);
    EXPECT_FALSE(s.host.chunks[0].hasText);
    EXPECT_TRUE(s.host.chunks[0].lines.isEmpty());
    EXPECT_EQ(s.host.engines[0], s.run->engine(2));
}

} // namespace
