/*
 * Checks two pieces of shell housekeeping whose state lives on disk: the link to the running
 * program, renewed when the recorded release date is not the current one, and the report that
 * counts an installation, which hangs on a marker file. The link tests run in the ShellWorld
 * fixture, call updateReleaseLink directly and read back the link and the date file. The count
 * tests build their own controller, place the marker, and wait for installationCountFinished
 * before they look at the disk.
 */
#include "ShellWorld.h"

#include "PropertyList.h"
#include "SharedFileChecks.h"
#include "StandinWorld.h"
#include "TSLocalizedString.h"
#include "tessaryExtension.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>

namespace {

using ReleaseLink = ShellWorld;

TEST_F(ReleaseLink, ANewReleaseLinksTheProgramAgainAndTheSameReleaseLeavesItBe) {
    const QString dateFile =
        controller().pathForApplicationFile(NorvaneforMacController::kShortcutPreferencePath);
    const QString link = controller().pathForApplicationFile(NorvaneforMacController::kShortcutPath);
    const QString release = TSLocalizedString("ReleaseDate");
    const QString program = QCoreApplication::applicationFilePath();
    struct Case {
        const char* name;
        std::function<void()> before;
        QString expectedTarget;
    };
    // The cases run in order over the same files, so each starts from what the one before left.
    // The first leaves the current release recorded. The second removes only the link: the date
    // still matches, so the link stays missing, and symLinkTarget gives an empty string for it.
    const QList<Case> cases = {
        {"no release file", [] {}, program},
        {"the same release", [&] { QFile::remove(link); }, ""},
        {"another release, an old link",
         [&] {
             // QFile::link fails when something already has the new name, so the place is cleared
             // first.
             QFile::remove(link);
             QFile::link("/bin/true", link);
             tessaryExtension::saveToFile("1 Jan 2020", dateFile);
         },
         program},
        {"a damaged release file",
         [&] {
             QFile::remove(dateFile);
             // The length of 3 keeps the closing zero byte, at which a plain C string would end.
             // The byte 0xff never occurs in UTF-8, so the file cannot be read as valid text.
             writeBytes(dateFile, QByteArray("\xff\xfe\x00", 3));
         },
         program},
    };
    for (const Case& test : cases) {
        test.before();
        controller().updateReleaseLink();
        EXPECT_EQ(QFileInfo(link).symLinkTarget(), test.expectedTarget) << test.name;
        EXPECT_EQ(tessaryExtension::loadStringFromFile(dateFile), release) << test.name;
    }
}

TEST_F(ReleaseLink, AFileOfTheUsersInTheLinksPlaceIsKept) {
    const QString link = controller().pathForApplicationFile(NorvaneforMacController::kShortcutPath);
    QDir().mkpath(QFileInfo(link).path());
    writeBytes(link, "mine");
    controller().updateReleaseLink();
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    // The text is checked too, because another plain file put in its place would pass the check
    // above.
    EXPECT_EQ(bytesOf(link), "mine");
}

// The installation is counted once, over the verified connection to the service.
TEST(InstallationCount, IsSentOnceAndTheMarkerGoesEitherWay) {
    appCoreTestApp();
    StandinWorld world;
    ASSERT_TRUE(world.started());
    DistributedNotificationCenter center{QDBusConnection(QStringLiteral("no bus"))};
    QObject owner;
    NorvaneforMacController& shell = *NorvaneforMacController::init(center, &owner);
    const QString marker = QDir::cleanPath(TSLocalizedString("InstallationCountFilePath"));
    const QString counts = world.storage() + "/installations.plist";
    for (int start = 0; start < 2; ++start) {
        // Only the first pass places the marker. The second has no report to wait for, and the
        // stored count must still be 1, not 2.
        if (start == 0)
            world.makeFile(QDir(world.path("")).relativeFilePath(marker), "");
        QSignalSpy finished(&shell, &NorvaneforMacController::installationCountFinished);
        shell.callInstallationCountScript();
        if (start == 0) {
            EXPECT_TRUE(finished.wait(60000));
        }
        EXPECT_FALSE(QFileInfo::exists(marker)) << start;
        EXPECT_EQ(PropertyList::readDictionary(counts), (QVariantMap{{"norvane-linux", 1}})) << start;
    }
}

TEST(InstallationCount, AFailedReportIsTracedAndTheMarkerStillGoes) {
    appCoreTestApp();
    TempRoot root;
    QVariantMap table = PropertyList::readDictionary(root.localizableTablePath());
    // Port 1 of the local machine ordinarily has no listener, so the report fails at the
    // connection.
    table.insert("AccountServiceHost", "127.0.0.1:1");
    ASSERT_TRUE(PropertyList::write(root.localizableTablePath(), table));
    DistributedNotificationCenter center{QDBusConnection(QStringLiteral("no bus"))};
    QObject owner;
    NorvaneforMacController& shell = *NorvaneforMacController::init(center, &owner);
    const QString marker = QDir::cleanPath(TSLocalizedString("InstallationCountFilePath"));
    QDir().mkpath(QFileInfo(marker).path());
    writeBytes(marker, "");
    QSignalSpy finished(&shell, &NorvaneforMacController::installationCountFinished);
    shell.callInstallationCountScript();
    // wait counts only a signal that comes after it is called, so the report has to end from the
    // event loop, not inside callInstallationCountScript.
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_FALSE(QFileInfo::exists(marker));
    EXPECT_TRUE(tessaryExtension::loadStringFromFile(TSLocalizedString("InteractiveTraceFilePath"))
                    .contains("Installation count script failed Reason:"));
}

} // namespace
