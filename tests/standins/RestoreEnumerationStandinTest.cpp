// The transfer tool's answers to a restore's enumeration of a remote folder: the classic dry run
// and the Orka search, and the hostile names an account can be set to answer.
#include "StandinWorld.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// Set in both accounts by putAccounts and passed in the environment of each tool run, so the
// account and the caller always agree on it.
const QString kPassword = "enumeration-secret";

// SetUp stores files but no accounts. Each test puts its accounts before it runs a tool, because
// the password, the hostile switch and the fault are all account settings.
class RestoreEnumerationStandin : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(world.started());
        writeStored("alice/Docs/top.txt", "12345");
        writeStored("alice/Docs/sub folder/é 中.txt", "ab");
        writeStored("olga/Docs/top.txt", "12345");
        writeStored("olga/Docs/sub/x.bin", "abc");
    }

    // The first part of the relative path is the account name. The parent folder is made first
    // because QFile creates a file but not its folders. A failed ASSERT leaves only this helper,
    // yet it still counts as fatal, so a failure during SetUp keeps the test body from running.
    void writeStored(const QString& relative, const QByteArray& contents) const {
        const QString path = world.storage() + "/data/" + relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }

    void putAccounts(bool hostile) {
        QVariantMap alice = world.classicAccount(kPassword);
        QVariantMap olga = world.orkaAccount(kPassword);
        alice["enumerationHostileNames"] = hostile;
        olga["enumerationHostileNames"] = hostile;
        world.putAccount("alice", alice);
        world.putAccount("olga", olga);
    }

    // With -n and no destination the run only lists the folder. The exit code is checked with
    // EXPECT because ASSERT needs a function that returns void; on failure the lines are still
    // returned, and the caller's own checks then fail as well.
    QStringList classicLines() const {
        const StandinWorld::Result result =
            world.run("ExecuterPath",
                      {"-r", "-n", "-z", "-t", "--stats", "--timeout=90", "--port=" + world.port(),
                       "alice@127.0.0.1::tessary/Docs/"},
                      {{"RSYNC_PASSWORD", kPassword}});
        EXPECT_EQ(result.exitCode, 0) << result.errors.toStdString();
        return QString::fromUtf8(result.output).split('\n', Qt::SkipEmptyParts);
    }

    QStringList orkaLines() const {
        const StandinWorld::Result result = world.run("ExecuterPathOrka",
                                                      {"--search", "--xml-output", "--case", "--timeout=900",
                                                       "--port=443", "olga@127.0.0.1::tessary//Docs/"},
                                                      {{"ORKA_PASSWORD", kPassword}});
        EXPECT_EQ(result.exitCode, 0) << result.errors.toStdString();
        return QString::fromUtf8(result.output).split('\n', Qt::SkipEmptyParts);
    }

    StandinWorld world;
};

// The name is the fourth bracketed field. Taking everything from that field to the end keeps a
// name that itself contains "][" whole, and chopped(1) drops the closing bracket:
// "[-rw-r--r--][5][...][top.txt]" gives "top.txt". Lines that don't start with a bracket, such as
// the statistics, are passed over.
QStringList bracketNames(const QStringList& lines) {
    QStringList names;
    for (const QString& line : lines) {
        if (line.startsWith('['))
            names << line.section("][", 3).chopped(1);
    }
    return names;
}

// Reads the first fname attribute of each line; 7 is the length of fname=" and the name ends at
// the next quote. Character references are not decoded, so a test has to expect the escaped form
// of a name.
QStringList searchNames(const QStringList& lines) {
    QStringList names;
    for (const QString& line : lines) {
        const qsizetype start = line.indexOf("fname=\"");
        if (start >= 0)
            names << line.mid(start + 7, line.indexOf('"', start + 7) - start - 7);
    }
    return names;
}

TEST_F(RestoreEnumerationStandin, ClassicDryRunListsEveryEntryRelativeToTheFolder) {
    putAccounts(false);
    const QStringList lines = classicLines();
    QStringList names = bracketNames(lines);
    // Sorted so that the test doesn't depend on the order in which the tool lists entries.
    names.sort();
    EXPECT_EQ(names, (QStringList{"sub folder", "sub folder/é 中.txt", "top.txt"}))
        << lines.join('\n').toStdString();
    // The head "[-rw-r--r--][5]" is 15 characters long. Adding the real line's own text from
    // position 15 on pins the mode and the size while leaving the third field open. Without a
    // top.txt line the tail is empty and the check fails.
    EXPECT_TRUE(lines.contains("[-rw-r--r--][5]" + lines.filter("top.txt").value(0).mid(15)))
        << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.filter("[drwx").value(0).endsWith("[sub folder]"));
    // Three entries are listed but two are counted: the folder is not a file here.
    EXPECT_TRUE(lines.contains("Number of files: 2"));
}

TEST_F(RestoreEnumerationStandin, OrkaSearchGivesAccountPathsWithFoldersEndingInASlash) {
    putAccounts(false);
    QStringList names = searchNames(orkaLines());
    names.sort();
    EXPECT_EQ(names, (QStringList{"/Docs/sub/", "/Docs/sub/x.bin", "/Docs/top.txt"}));
}

TEST_F(RestoreEnumerationStandin, TheHostileKeyAddsNamesNoServerMayGive) {
    putAccounts(true);
    // Both tools must give the hostile names beside the real entries. The name with a line break
    // is checked only in the Orka answer, where it arrives as a character reference and so doesn't
    // split the line.
    const QStringList classic = bracketNames(classicLines());
    for (const QString name : {"../../x", "/etc/passwd", "."})
        EXPECT_TRUE(classic.contains(name)) << name.toStdString();
    EXPECT_TRUE(classic.contains("top.txt"));
    const QStringList orka = searchNames(orkaLines());
    for (const QString name : {"../../x", "/etc/passwd", "a&#10;b", "."})
        EXPECT_TRUE(orka.contains(name)) << name.toStdString();
}

TEST_F(RestoreEnumerationStandin, AnOrkaFaultAnswersTheSearchUntilItIsUsedUp) {
    QVariantMap olga = world.orkaAccount(kPassword);
    olga["fault"] = "failed to retrieve the information. try later";
    // The first two runs use up the count and the third, with the same arguments, gets the real
    // listing.
    olga["faultCount"] = 2;
    world.putAccount("olga", olga);
    const QStringList arguments{"--search",      "--xml-output", "--case",
                                "--timeout=900", "--port=443",   "olga@127.0.0.1::tessary//Docs/"};
    for (int run = 0; run < 2; ++run) {
        const StandinWorld::Result refused =
            world.run("ExecuterPathOrka", arguments, {{"ORKA_PASSWORD", kPassword}});
        EXPECT_TRUE(refused.errors.contains("failed to retrieve the information. try later")) << run;
        EXPECT_TRUE(searchNames(QString::fromUtf8(refused.output).split('\n')).isEmpty()) << run;
    }
    const StandinWorld::Result answered =
        world.run("ExecuterPathOrka", arguments, {{"ORKA_PASSWORD", kPassword}});
    EXPECT_EQ(answered.exitCode, 0) << answered.errors.toStdString();
    EXPECT_TRUE(searchNames(QString::fromUtf8(answered.output).split('\n')).contains("/Docs/top.txt"));
}

} // namespace
