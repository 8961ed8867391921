// The version table's rows from the tool's output, the stored name of a version and the files a
// version restore hands to engine one.
#include "VersionListJob.h"
#include "VersionRestoreList.h"
#include "VersionRows.h"

#include "ShellWorld.h"
#include "TSLocalizedString.h"
#include "TSUtility.h"
#include "TempRoot.h"

#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// A file that cannot be opened gives an empty array, just like an empty file. The tests compare
// against text that is never empty, so a missing file fails them rather than passing unnoticed.
QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The mask keeps the permission, set-id and sticky bits and drops the file type, so a regular file
// reads as 0600 and not 0100600. A failed stat gives -1, which no real mode can equal.
int modeOf(const QString& path) {
    struct stat info {};
    return stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

// Both values go in with one arg call, so a percent sign in one is not taken as a place for the
// other. Nothing is escaped, which lets the tests put an empty, non-numeric or NUL-holding version
// straight into the attribute.
QString versionLine(const QString& version, const QString& size = "1234") {
    return QString(R"(<version mod_time="2026-01-05 10:00:00" size="%1" ver="%2"/>)").arg(size, version);
}

class VersionHistoryTest : public ::testing::Test {
protected:
    void SetUp() override { appCoreTestApp(); }

    TempRoot root;
};

// Three digits is a minimum width and not a limit: 7 is padded to 007, 100 fits exactly, and 1234
// keeps all four digits.
TEST_F(VersionHistoryTest, AVersionNameHasAtLeastThreeDigits) {
    const struct {
        qint64 version;
        const char* name;
    } cases[] = {
        {0, "/a/f.txt_TSVER000"},   {7, "/a/f.txt_TSVER007"},     {42, "/a/f.txt_TSVER042"},
        {100, "/a/f.txt_TSVER100"}, {1234, "/a/f.txt_TSVER1234"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VersionRows::versionName("/a/f.txt", c.version), c.name) << c.version;
}

// A version counts only when the whole attribute is a non-negative number. So 7abc gives no row
// instead of row 7, and -1 gives none either. Both the attribute form and the bracket form are
// read, the latter with the version in its third column.
TEST_F(VersionHistoryTest, OnlyLinesWithAWholeVersionNumberBecomeRows) {
    const struct {
        const char* name;
        QString output;
        QStringList versions;
    } cases[] = {
        {"attribute lines in order",
         versionLine("7") + "\n" + versionLine("42") + "\n" + versionLine("100") + "\n",
         {"7", "42", "100"}},
        {"bracket line", "[2026-01-05 10:00:00][10][3]\n", {"3"}},
        {"non-numeric version", versionLine("seven") + "\n" + versionLine("7") + "\n", {"7"}},
        {"number with trailing text", versionLine("7abc") + "\n", {}},
        {"negative version", versionLine("-1") + "\n", {}},
        {"empty version", versionLine("") + "\n", {}},
        {"chatter and blank lines", "receiving file list\n\n\nx\n" + versionLine("5") + "\n", {"5"}},
        {"a line ending in a carriage return, a NUL line",
         versionLine("9") + "\r\n" + QString(QChar(0)) + "\n",
         {"9"}},
        {"a version holding a NUL", versionLine(QString("9") + QChar(0)) + "\n", {}},
        {"nothing", "", {}},
    };
    for (const auto& c : cases) {
        QStringList versions;
        // Rows are gathered in the order they come back, so the comparison also checks that the
        // tool's order is kept and that a bad line does not stop the good ones after it.
        for (const NVVersion& row : VersionRows::rowsOfOutput(c.output))
            versions << row.version();
        EXPECT_EQ(versions, c.versions) << c.name;
    }
}

TEST_F(VersionHistoryTest, ARowCarriesTheDateSizeAndNumberOfItsLine) {
    const QList<NVVersion> rows = VersionRows::rowsOfOutput(versionLine("42", "2048") + "\n");
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.at(0).LMD(), "2026-01-05 10:00:00");
    EXPECT_EQ(rows.at(0).SizeinBytes(), 2048);
    // The row holds the size twice: as a number of bytes, and as display text that must match the
    // shared formatter's result for the same 2048 bytes.
    EXPECT_EQ(rows.at(0).size(), TSUtility::formatedFileSizeForOutlineView(2048));
    EXPECT_EQ(rows.at(0).versionID(), 42);
}

TEST_F(VersionHistoryTest, ASkippedLineIsNamedInTheTrace) {
    // The returned rows are dropped because only the side effect counts here: a line with a
    // version that is not a number must leave a note in the trace file.
    VersionRows::rowsOfOutput(versionLine("seven") + "\n");
    EXPECT_TRUE(contents(TSLocalizedString("InteractiveTraceFilePath")).contains("Version line skipped"));
}

// Error text outweighs output: the last case has a good version line and still ends as Failed with
// no attention to the row. Within the error text, maintenance is told apart from other failures
// because it has its own alert. Output without a usable line counts as no versions and not as a
// failure.
TEST_F(VersionHistoryTest, TheToolsAnswerGivesTheRowsOrTheAlert) {
    using Outcome = VersionListJob::Outcome;
    const struct {
        const char* name;
        QString output;
        QString error;
        Outcome outcome;
        QString alert;
    } cases[] = {
        {"versions", versionLine("7") + "\n", "", Outcome::Listed, ""},
        {"no lines", "", "", Outcome::NoVersions, VersionRows::kNoVersions},
        {"only a line that does not parse", versionLine("x") + "\n", "", Outcome::NoVersions,
         VersionRows::kNoVersions},
        {"maintenance", "", "@ERROR: account is under maintenance", Outcome::Maintenance,
         VersionListJob::kMaintenanceAlert},
        {"other error", versionLine("7") + "\n", "link_stat failed", Outcome::Failed,
         VersionListJob::kFailureAlert},
    };
    for (const auto& c : cases) {
        // The result is worked out from the two texts alone, so no tool has to run for these
        // cases.
        const VersionListJob::Result result = VersionListJob::resultOf(c.output, c.error);
        EXPECT_EQ(result.outcome, c.outcome) << c.name;
        EXPECT_EQ(result.alert, c.alert) << c.name;
    }
}

TEST_F(VersionHistoryTest, TheToolIsAskedForTheFileWithTheKeyOnlyForAPrivateKey) {
    // The last field says whether the account uses a private key. It starts as false, so the key
    // path passed below must not show up in the arguments.
    OrkaQuotaCheck::Account tool{"/bin/tool", "olga", "pw", "store.test", "--port=443", "--proxy=", false};
    const QStringList plain{"--version-info",
                            "--no-relative",
                            "--timeout=900",
                            "--proxy=",
                            "--xml-output",
                            "--port=443",
                            "olga@store.test::tessary/a b/f.txt"};
    EXPECT_EQ(VersionListJob::arguments(tool, "/a b/f.txt", "/k/key"), plain);
    tool.privateKey = true;
    QStringList withKey = plain;
    // Index 6 is the place of the address, so the key option lands after the port and the address
    // stays last. The space in the path is kept as it is, since each list entry is one argument.
    withKey.insert(6, "--pvt-key=/k/key");
    EXPECT_EQ(VersionListJob::arguments(tool, "/a b/f.txt", "/k/key"), withKey);
}

TEST_F(VersionHistoryTest, TheRestoreListNamesTheFolderAndTheVersionAndTheMarkerIsWritten) {
    const QString folder = root.path("Interactive");
    const VersionRestoreList::Written written = VersionRestoreList::write(folder, "/Users/a/f.txt", 7);
    ASSERT_TRUE(written.error.isEmpty()) << written.error.toStdString();
    EXPECT_EQ(written.listPath, folder + "/version");
    EXPECT_EQ(written.versionName, "/Users/a/f.txt_TSVER007");
    // The list holds the root folder on its first line and the versioned path on its second, each
    // closed by a line end. Version 7 appears in its padded form.
    EXPECT_EQ(contents(written.listPath), "/\n/Users/a/f.txt_TSVER007\n");
    EXPECT_EQ(contents(folder + "/restore_start.nvrs"), "\n");
    // Both files must be readable and writable by their owner alone, the marker as well as the
    // list.
    for (const QString& file : {written.listPath, folder + "/restore_start.nvrs"})
        EXPECT_EQ(modeOf(file), 0600) << file.toStdString();
}

TEST_F(VersionHistoryTest, APathThatCouldSplitTheListWritesNothing) {
    const QString folder = root.path("Interactive");
    // The list has one path per line, so a line end inside a path would turn one entry into two:
    // "/a" and "/Documents" with the version suffix. A carriage return, a NUL, a parent step and a
    // relative path are refused as well.
    for (const QString& path : {QString("/a\n/Documents"), QString("/a\r"), QString("/a") + QChar(0),
                                QString("/a/../b"), QString("relative")}) {
        const VersionRestoreList::Written written = VersionRestoreList::write(folder, path, 7);
        EXPECT_TRUE(written.listPath.isEmpty());
        EXPECT_FALSE(written.error.isEmpty());
        // Neither file may exist after a refusal. The folder is shared by all the paths in the
        // loop, so a file left by one would also fail the next.
        EXPECT_FALSE(QFile::exists(folder + "/version"));
        EXPECT_FALSE(QFile::exists(folder + "/restore_start.nvrs"));
    }
}

} // namespace
