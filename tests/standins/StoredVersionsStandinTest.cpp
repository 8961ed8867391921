// The Orka tool's version list and the versions an upload keeps.
#include "StandinWorld.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

const QString kPassword = "version-secret";

// Only the account is set up here. Each test places the files and versions it needs, either
// directly in the storage or through upload.
class StoredVersionsStandin : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(world.started());
        world.putAccount("olga", world.orkaAccount(kPassword));
    }

    StandinWorld::Result versionList(const QString& path) const {
        return world.run("ExecuterPathOrka",
                         {"--version-info", "--no-relative", "--timeout=900", "--proxy=", "--xml-output",
                          "--port=443", "olga@127.0.0.1::tessary" + path},
                         {{"ORKA_PASSWORD", kPassword}});
    }

    // Takes the text between ver=" and the next quote, so a line ending in size="5" ver="7"/>
    // gives "7". A line without that attribute adds an empty string rather than being skipped, so
    // unexpected output shows up in the comparison.
    QStringList versionNumbers(const QString& path) const {
        const StandinWorld::Result result = versionList(path);
        EXPECT_EQ(result.exitCode, 0) << result.errors.toStdString();
        QStringList numbers;
        for (const QString& line : QString::fromUtf8(result.output).split('\n', Qt::SkipEmptyParts))
            numbers << line.section("ver=\"", 1).section('"', 0, 0);
        return numbers;
    }

    // Writes the same local file each time, so a second call replaces what the first one stored. A
    // failed ASSERT leaves only this helper and the calling test goes on.
    void upload(const QString& contents) {
        const QString local = world.path("local/Docs/f.txt");
        QDir().mkpath(QFileInfo(local).path());
        writeText(local, contents.toUtf8());
        // The list holds the root folder and then the file's path without its leading slash. The
        // file is therefore stored under its full local path, which is why the tests look it up
        // with mid(1) as well.
        const QString list = world.writeList("list.txt", {"/", local.mid(1)});
        const StandinWorld::Result result =
            world.run("ExecuterPathOrka",
                      world.orkaEngineArguments(world.path("err.log"), world.path("throttle"),
                                                world.path("cancel"), list, "olga@127.0.0.1::tessary/"),
                      {{"ORKA_PASSWORD", kPassword}});
        ASSERT_EQ(result.exitCode, 0) << result.errors.toStdString();
    }

    StandinWorld world;
};

// Versions are placed out of order and must be listed by number, without leading zeros: 7, 42,
// 100. The sizes are the byte counts of the contents, 5 for "seven" and 9 for "forty-two". The
// current file, another file's version and a suffix that doesn't have three digits must not be
// listed.
TEST_F(StoredVersionsStandin, PlacedVersionsAreListedInOrderWithTheirSizes) {
    writeText(world.stored("olga", "Docs/f.txt"), "now");
    writeText(world.stored("olga", "Docs/f.txt_TSVER100"), "hundred");
    writeText(world.stored("olga", "Docs/f.txt_TSVER007"), "seven");
    writeText(world.stored("olga", "Docs/f.txt_TSVER042"), "forty-two");
    writeText(world.stored("olga", "Docs/g.txt_TSVER001"), "another file");
    writeText(world.stored("olga", "Docs/f.txt_TSVER7"), "not three digits");
    const StandinWorld::Result result = versionList("/Docs/f.txt");
    ASSERT_EQ(result.exitCode, 0) << result.errors.toStdString();
    const QStringList lines = QString::fromUtf8(result.output).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << result.output.toStdString();
    EXPECT_TRUE(lines.at(0).contains(R"(size="5" ver="7"/>)")) << lines.at(0).toStdString();
    EXPECT_TRUE(lines.at(1).contains(R"(size="9" ver="42"/>)")) << lines.at(1).toStdString();
    EXPECT_TRUE(lines.at(2).contains(R"(size="7" ver="100"/>)")) << lines.at(2).toStdString();
}

TEST_F(StoredVersionsStandin, AFileWithoutVersionsListsNothingAndAMissingFileIsAnError) {
    writeText(world.stored("olga", "Docs/f.txt"), "now");
    // versionNumbers also checks for exit code 0, so a file without versions is a successful empty
    // answer, unlike the missing file below.
    EXPECT_EQ(versionNumbers("/Docs/f.txt"), QStringList());
    const StandinWorld::Result missing = versionList("/Docs/missing.txt");
    EXPECT_NE(missing.exitCode, 0);
    EXPECT_TRUE(missing.output.isEmpty());
    EXPECT_FALSE(missing.errors.isEmpty());
}

TEST_F(StoredVersionsStandin, TheServiceRefusesAWrongPasswordAndAnAccountInMaintenance) {
    // A version is stored so that there is something to list; the empty output below then shows
    // that the refusal held it back.
    writeText(world.stored("olga", "Docs/f.txt_TSVER001"), "one");
    const StandinWorld::Result wrong =
        world.run("ExecuterPathOrka",
                  {"--version-info", "--no-relative", "--timeout=900", "--proxy=", "--xml-output",
                   "--port=443", "olga@127.0.0.1::tessary/Docs/f.txt"},
                  {{"ORKA_PASSWORD", "not it"}});
    EXPECT_NE(wrong.exitCode, 0);
    EXPECT_TRUE(wrong.output.isEmpty());
    // Replaces the account under the same name. versionList sends the right password, so this
    // refusal comes from the state alone.
    QVariantMap maintenance = world.orkaAccount(kPassword);
    maintenance.insert("state", "maintenance");
    world.putAccount("olga", maintenance);
    const StandinWorld::Result result = versionList("/Docs/f.txt");
    EXPECT_NE(result.exitCode, 0);
    EXPECT_TRUE(result.errors.contains("account is under maintenance")) << result.errors.toStdString();
}

TEST_F(StoredVersionsStandin, AnUploadThatReplacesAFileKeepsTheReplacedOneAsTheNextVersion) {
    upload("first");
    // The first upload replaces nothing and so leaves no version.
    EXPECT_EQ(versionNumbers("/" + world.path("local/Docs/f.txt").mid(1)), QStringList());
    upload("second!");
    upload("third");
    const QString stored = world.stored("olga", world.path("local/Docs/f.txt").mid(1));
    // Three uploads leave two versions: the plain name holds the newest contents, and the numbers
    // rise from the oldest replaced one, so "first" is 001 and "second!" is 002.
    EXPECT_EQ(fileContents(stored), "third");
    EXPECT_EQ(fileContents(stored + "_TSVER001"), "first");
    EXPECT_EQ(fileContents(stored + "_TSVER002"), "second!");
    EXPECT_EQ(versionNumbers("/" + world.path("local/Docs/f.txt").mid(1)), (QStringList{"1", "2"}));
}

} // namespace
