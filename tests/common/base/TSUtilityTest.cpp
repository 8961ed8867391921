/*
 * Checks TSUtility's helpers for size texts, e-mail addresses, wildcard patterns, verification
 * lines and path filters, then those that ask the system about users, versions and processes. The
 * text helpers are mostly driven by tables, where one parameterized test runs once per row. The
 * system tests put their input in place first: an environment variable for the console user, or
 * files written below a TempRoot where the helper is expected to find them. That root has to live
 * until the helper has been called. The process test starts real programs and ends them through
 * killProcess.
 */
#include "TSUtility.h"
#include "HostPaths.h"
#include "TempRoot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <limits>
#include <unistd.h>
#include <utmpx.h>

using testing::ElementsAre;

// --- Size texts ---

struct SizeText {
    // A QVariant lets one table cover a missing value, several integer widths, a double and a
    // numeric string.
    QVariant number;
    const char* text;
};

void PrintTo(const SizeText& c, std::ostream* os) {
    *os << c.number.toString().toStdString() << " -> " << c.text;
}

class SizeTextTable : public testing::TestWithParam<SizeText> {};

TEST_P(SizeTextTable, FormatsAsPeopleReadIt) {
    EXPECT_EQ(TSUtility::formatedFileSizeAsString(GetParam().number), GetParam().text);
}

// Sizes are rounded up to one decimal, and a zero decimal is dropped: 1025 / 1024 is 1.00098 and
// reads "1.1 KB", while 1536 reads "1.5 KB". The unit is picked from the byte count before
// rounding, so 1048575 stays in KB and reads "1024 KB". GB is the largest unit; the top 64-bit
// value, just under 2^64, divided by 2^30 rounds up to 17179869184.
INSTANTIATE_TEST_SUITE_P(TSUtility, SizeTextTable,
                         testing::Values(SizeText{QVariant(), "0 bytes"}, SizeText{quint64(0), "0 bytes"},
                                         SizeText{1, "1 bytes"}, SizeText{1023, "1023 bytes"},
                                         SizeText{1024, "1 KB"}, SizeText{1025, "1.1 KB"},
                                         SizeText{1536, "1.5 KB"}, SizeText{1537, "1.6 KB"},
                                         SizeText{1048575, "1024 KB"}, SizeText{1048576, "1 MB"},
                                         SizeText{1048577, "1.1 MB"}, SizeText{qint64(1073741823), "1024 MB"},
                                         SizeText{qint64(1073741824), "1 GB"},
                                         SizeText{qint64(1610612736), "1.5 GB"},
                                         SizeText{qint64(5) * 1073741824 * 1024, "5120 GB"},
                                         SizeText{std::numeric_limits<quint64>::max(), "17179869184 GB"},
                                         SizeText{QString("2048"), "2 KB"}, SizeText{2048.0, "2 KB"}));

TEST(TSUtility, FormatedFileSizeKeepsAMissingNumberMissing) {
    // Unlike the text form, which turns a missing number into "0 bytes", this one passes the
    // absence on to the caller.
    EXPECT_FALSE(TSUtility::formatedFileSize(QVariant()).isValid());
    const QVariant size = TSUtility::formatedFileSize(QVariant(int(4096)));
    // The type matters as well as the value: an int goes in and an unsigned 64-bit number must
    // come out.
    EXPECT_EQ(size.typeId(), QMetaType::ULongLong);
    EXPECT_EQ(size.toULongLong(), 4096u);
}

// --- E-mail addresses and texts ---

struct EmailCase {
    const char* text;
    // Looks at the shape only: one '@' and a dot later that does not follow it directly. Blanks,
    // '+' and accented letters pass here.
    bool isEmailID;
    // Adds a limit on the characters, so in this table it is true only where isEmailID is true as
    // well.
    bool isValidEmailID;
};

void PrintTo(const EmailCase& c, std::ostream* os) {
    *os << c.text;
}

class EmailTable : public testing::TestWithParam<EmailCase> {};

TEST_P(EmailTable, ChecksShapeAndCharacters) {
    const QString text = QString::fromUtf8(GetParam().text);
    EXPECT_EQ(TSUtility::isEmailID(text), GetParam().isEmailID);
    EXPECT_EQ(TSUtility::isValidEmailID(text), GetParam().isValidEmailID);
}

INSTANTIATE_TEST_SUITE_P(
    TSUtility, EmailTable,
    testing::Values(EmailCase{"a@b.c", true, true}, EmailCase{"first.last-1_x@mail.example.com", true, true},
                    EmailCase{"a@.com", false, false}, EmailCase{"a@example", false, false},
                    EmailCase{"a@b@c.d", false, false}, EmailCase{"nobody", false, false},
                    EmailCase{"a b@c.d", true, false}, EmailCase{"a+b@c.d", true, false},
                    // U+0141 and U+0161 end in the bytes of 'A' and 'a'.
                    EmailCase{"\xC5\x81"
                              "ukasz@example.com",
                              true, false},
                    EmailCase{"a@\xC5\xA1.com", true, false},
                    EmailCase{"caf\xC3\xA9@example.com", true, false}));

TEST(TSUtility, FindsKeysAndCharacters) {
    EXPECT_TRUE(TSUtility::isStringContainsKeyString("backup failed", "fail"));
    // An empty key counts as not found, whereas QString::contains would report true for it.
    EXPECT_FALSE(TSUtility::isStringContainsKeyString("backup failed", ""));
    EXPECT_FALSE(TSUtility::isStringContainsKeyString("", "fail"));
    EXPECT_FALSE(TSUtility::isStringContainsKeyString("backup failed", "Fail"));
    // The index is zero-based and belongs to the first match: 1 here, not 3.
    EXPECT_EQ(TSUtility::LocateCharecter("a/b/c", '/'), 1);
    EXPECT_EQ(TSUtility::LocateCharecter("abc", '/'), -1);
    EXPECT_EQ(TSUtility::LocateCharecter(QString(), '/'), -1);
}

struct PatternCase {
    const char* name;
    const char* pattern;
    bool matches;
};

void PrintTo(const PatternCase& c, std::ostream* os) {
    *os << c.name << " ~ " << c.pattern;
}

class PatternTable : public testing::TestWithParam<PatternCase> {};

TEST_P(PatternTable, MatchesShellWildcardsIgnoringCase) {
    EXPECT_EQ(TSUtility::isStringMatchesPattern(QString::fromUtf8(GetParam().name),
                                                QString::fromUtf8(GetParam().pattern)),
              GetParam().matches);
}

INSTANTIATE_TEST_SUITE_P(
    TSUtility, PatternTable,
    testing::Values(PatternCase{"Photo.JPG", "*.jpg", true}, PatternCase{"/home/a/Docs/x.tmp", "*.TMP", true},
                    PatternCase{"/home/a/Docs/x.tmp", "/home/*", true}, PatternCase{"x.tmpl", "*.tmp", false},
                    PatternCase{"report 1.txt", "report ?.txt", true},
                    PatternCase{"a[1].txt", "a\\[1\\].txt", true}, PatternCase{"file9", "file[0-8]", false},
                    // A wildcard stands for a whole character, and case folding is not only ASCII.
                    PatternCase{"caf\xC3\xA9", "caf?", true},
                    PatternCase{"\xC3\x9C"
                                "bung",
                                "\xC3\xBC*", true}));

struct VerificationLine {
    const char* line;
    const char* failedFile; // nullptr: left unchanged
};

void PrintTo(const VerificationLine& c, std::ostream* os) {
    *os << c.line;
}

class VerificationLineTable : public testing::TestWithParam<VerificationLine> {};

TEST_P(VerificationLineTable, TakesTheThirdBracketedField) {
    // A marker value, so that a line with too few fields can be seen to leave the caller's text
    // alone.
    QString failedFile = "unchanged";
    // A caller that wants no file name passes none; the line must not be written through it.
    TSUtility::parseError(QString::fromUtf8(GetParam().line), nullptr);
    TSUtility::parseError(QString::fromUtf8(GetParam().line), &failedFile);
    EXPECT_EQ(failedFile, GetParam().failedFile ? QString::fromUtf8(GetParam().failedFile) : "unchanged");
}

// The results fit a split at ']' that skips empty pieces and needs at least five of them. "[a]]]
// [b] no-bracket] [d] [e]" gives "[a", " [b", " no-bracket", " [d" and " [e"; the third has no '['
// to cut at, so it is taken whole with its leading blank. Four fields are too few and change
// nothing.
INSTANTIATE_TEST_SUITE_P(
    TSUtility, VerificationLineTable,
    testing::Values(VerificationLine{"[2024-01-01] [12] [/Users/a/f [1].txt] [x] [y]", "/Users/a/f [1"},
                    VerificationLine{"[a] [b] [c] [d] [e]", "c"},
                    VerificationLine{"[a]]] [b] no-bracket] [d] [e]", " no-bracket"},
                    VerificationLine{"[a] [b] [c] [d]", nullptr},
                    VerificationLine{"no brackets at all", nullptr}, VerificationLine{"", nullptr}));

TEST(TSUtility, FilterUndeletableFilesDropsDangerousPaths) {
    // A path is dropped for "..", even inside a name such as "a..b", for ';' or '=', and for "./",
    // whether at the start or after "dir". A leading dot in a file name is allowed, so ".hidden"
    // stays.
    QStringList paths{"/home/a/ok.txt", "/home/a/a..b",   "/home/a/x;rm",    "/home/a/k=v",
                      "./rel",          "/home/a/dir./x", "/home/a/.hidden", "/home/a/../etc"};
    TSUtility::filterUndeletableFiles(&paths);
    EXPECT_THAT(paths, ElementsAre("/home/a/ok.txt", "/home/a/.hidden"));
    TSUtility::filterUndeletableFiles(nullptr);
}

TEST(TSUtility, RecognisesImageExtensionsAsGiven) {
    const QStringList extensions{"jpg", "png", "PNG"};
    // The list holds "jpg" in lower case only, so this passes because the case of the file's
    // extension is ignored.
    EXPECT_TRUE(TSUtility::isSupportedImageFile("/a/Photo.JPG", extensions));
    EXPECT_TRUE(TSUtility::isSupportedImageFile("/a.b/photo.png", extensions));
    // Only the last path component is searched for an extension; the dot in the folder name does
    // not count.
    EXPECT_FALSE(TSUtility::isSupportedImageFile("/a.jpg/photo", extensions));
    EXPECT_FALSE(TSUtility::isSupportedImageFile("/a/photo.jpeg", extensions));
    EXPECT_FALSE(TSUtility::isSupportedImageFile("/a/photo.", extensions));
}

// --- System and user ---

TEST(TSUtility, ConsoleUserIsNullWhenNobodyIsAtTheConsole) {
    qputenv("NORVANE_CONSOLE_USER", "alice");
    EXPECT_EQ(TSUtility::currentConsoleUserName(), "alice");
    qputenv("NORVANE_CONSOLE_USER", "");
    EXPECT_TRUE(TSUtility::currentConsoleUserName().isNull());
    // The variable belongs to the whole process and would otherwise carry over into later tests.
    qunsetenv("NORVANE_CONSOLE_USER");
}

namespace {

struct LoginRecord {
    short type;
    const char* user;
    const char* line;
    qint64 seconds;
};

// Writes the records back to back as raw utmpx structures, the layout of a Linux wtmp file. It
// returns void because the ASSERT macros need that.
void writeLoginRecords(const QString& path, const QList<LoginRecord>& records) {
    QByteArray content;
    for (const LoginRecord& record : records) {
        utmpx entry;
        // Clears the fields that are not set below, so no stray stack bytes reach the file.
        std::memset(&entry, 0, sizeof entry);
        entry.ut_type = record.type;
        std::strncpy(entry.ut_user, record.user, sizeof entry.ut_user);
        std::strncpy(entry.ut_line, record.line, sizeof entry.ut_line);
        entry.ut_tv.tv_sec = int32_t(record.seconds);
        content.append(reinterpret_cast<const char*>(&entry), sizeof entry);
    }
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // A failure here leaves only this helper; the calling test goes on to its own checks.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

} // namespace

TEST(TSUtility, LastConsoleUserIsTheLatestLoginOnASeatOrTextConsole) {
    TempRoot root;
    // No wtmp file exists yet, and that must give an empty name rather than an error.
    EXPECT_EQ(TSUtility::lastConsoleUserName(), "");
    // The time decides, not the position: carol at 3000 wins although erin at 2000 is written
    // after her. bob is later still but sits on a pseudo-terminal, and the two newest records are
    // not user logins.
    writeLoginRecords(root.path("var/log/wtmp"), {
                                                     {USER_PROCESS, "alice", "tty1", 1000},
                                                     {USER_PROCESS, "carol", ":0", 3000},
                                                     {USER_PROCESS, "erin", "seat0", 2000},
                                                     {USER_PROCESS, "bob", "pts/0", 4000},
                                                     {DEAD_PROCESS, "dave", "tty2", 5000},
                                                     {BOOT_TIME, "reboot", "~", 6000},
                                                 });
    EXPECT_EQ(TSUtility::lastConsoleUserName(), "carol");

    // Opening for writing truncates the file, so this record replaces the earlier ones and no
    // console login is left.
    writeLoginRecords(root.path("var/log/wtmp"), {{USER_PROCESS, "bob", "pts/1", 4000}});
    EXPECT_EQ(TSUtility::lastConsoleUserName(), "");
}

struct OsRelease {
    const char* content; // nullptr: no file
    const char* version;
};

void PrintTo(const OsRelease& c, std::ostream* os) {
    *os << (c.content ? c.content : "(no file)");
}

class OsReleaseTable : public testing::TestWithParam<OsRelease> {};

TEST_P(OsReleaseTable, GivesThreeNumbers) {
    TempRoot root;
    // The file object lives only inside this block, so its content is flushed and closed before
    // the version is read below.
    if (GetParam().content) {
        QDir().mkpath(root.path("etc"));
        QFile file(root.path("etc/os-release"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(GetParam().content);
    }
    EXPECT_EQ(TSUtility::MacOSVersionWithBugfix(), GetParam().version);
}

// The parts are read as numbers, so "22.04" becomes 22.4.0, and the VERSION line is ignored even
// when it comes first. In "1.x.3.9" the part that is no number counts as 0 and the fourth is
// dropped. Missing parts are filled with 0.
INSTANTIATE_TEST_SUITE_P(
    TSUtility, OsReleaseTable,
    testing::Values(OsRelease{"NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\nVERSION=\"12 (bookworm)\"\n",
                              "12.0.0"},
                    OsRelease{"VERSION=\"22.04.3 LTS\"\nVERSION_ID=22.04\n", "22.4.0"},
                    OsRelease{"VERSION_ID='10.6.8'\n", "10.6.8"}, OsRelease{"VERSION_ID=1.x.3.9\n", "1.0.3"},
                    OsRelease{"VERSION_ID=\"rolling\"\n", "0.0.0"}, OsRelease{"NAME=Arch\n", "0.0.0"},
                    OsRelease{nullptr, "0.0.0"}));

TEST(TSUtility, UserPreferencePathIsTheConfigurationFolder) {
    TempRoot root;
    EXPECT_EQ(TSUtility::userPreferencePath(), HostPaths::homeFolder() + "/.config/");
}

TEST(TSUtility, KillProcessSendsNothingBelowOne) {
    // To kill(2), 0 means the caller's own process group and -1 every process it may signal, so
    // passing these on would take down the test run itself.
    EXPECT_EQ(TSUtility::killProcess(0), 0);
    EXPECT_EQ(TSUtility::killProcess(-1), 0);
}

TEST(TSUtility, FindsOwnProgramsByWholeNameAndKillsThem) {
    TempRoot root;
    const QString self = QFileInfo("/proc/self/exe").symLinkTarget();
    const QString user = HostPaths::userName();
    EXPECT_TRUE(TSUtility::isApplicationRunningForUser(QFileInfo(self).fileName(), user));
    // Two characters short of the real name: a prefix must not count as a match.
    EXPECT_FALSE(TSUtility::isApplicationRunningForUser(QFileInfo(self).fileName().chopped(2), user));
    EXPECT_FALSE(TSUtility::isApplicationRunningForUser("no-such-program", user));
    EXPECT_FALSE(TSUtility::isApplicationRunningForUser("", user));
    EXPECT_FALSE(TSUtility::isApplicationRunningForUser(QFileInfo(self).fileName(), ""));
    // Another user's processes cannot be seen: the answer that keeps a second copy from starting.
    EXPECT_TRUE(TSUtility::isApplicationRunningForUser("no-such-program", user + "-other"));

    // Programs whose names hold blanks, or are longer than the kernel's short name.
    const QString sleeper = QStandardPaths::findExecutable("sleep");
    ASSERT_FALSE(sleeper.isEmpty());
    // The kernel's short name holds 15 characters, so the second name, with 26, cannot be
    // recognised from that alone.
    for (const QString& name : {QString("my sleepy prog"), QString("a program with a long name")}) {
        const QString program = root.path("bin/") + name;
        ASSERT_TRUE(QFile::copy(sleeper, program));
        ASSERT_TRUE(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QProcess process;
        // Thirty seconds is far longer than the checks take, so the program is still running when
        // it is looked up and killed.
        process.start(program, {"30"});
        ASSERT_TRUE(process.waitForStarted());
        EXPECT_TRUE(TSUtility::isApplicationRunningForUser(name, user)) << name.toStdString();
        // The first word alone, "my" or "a", must not match a program whose name goes on after the
        // blank.
        EXPECT_FALSE(TSUtility::isApplicationRunningForUser(name.section(' ', 0, 0), user));
        EXPECT_EQ(TSUtility::killProcess(int(process.processId())), 0);
        // Waiting also reaps the child; until then it would remain in the process table as a
        // zombie and could disturb the lookup below.
        ASSERT_TRUE(process.waitForFinished(5000));
        // Qt reports CrashExit for a process ended by a signal, which tells the kill apart from a
        // sleep that ran out.
        EXPECT_EQ(process.exitStatus(), QProcess::CrashExit);
        EXPECT_FALSE(TSUtility::isApplicationRunningForUser(name, user)) << name.toStdString();
    }
}
