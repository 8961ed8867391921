// The backup set changed from the account's web site while the application runs: the installed
// agent takes the site's request from the stand-in site and replaces the set, the application's
// core (logged in to the stand-in world, on the test's session bus) shows the new set and its
// ticks after the one refresh the agent's notice starts, the running daemon measures the folder
// the site chose for the table, and the application's next backup sends that set and nothing else.
#include "BackupSetSizeList.h"
#include "DaemonWorld.h"
#include "HostPaths.h"
#include "InteractiveBackupFixture.h"
#include "LocalOutlineModel.h"
#include "MultipleMacState.h"
#include "PropertyList.h"
#include "WebManagementAgentFixture.h"
#include "WebManagementQueue.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>

namespace {

using namespace InteractiveRuns;

class SiteBackupSet : public InteractiveBackup {
protected:
    void TearDown() override {
        if (agent && agent->state() != QProcess::NotRunning) {
            ::kill(pid_t(agent->processId()), SIGTERM);
            EXPECT_TRUE(agent->waitForFinished(15000));
        }
        qunsetenv("NORVANE_CONSOLE_USER");
        qunsetenv(bus->environmentVariable());
        InteractiveBackup::TearDown();
    }

    QString home(const QString& relative) const { return HostPaths::homeFolder() + "/" + relative; }

    // The path as the site names it: the start-up volume's name, then the path inside it.
    static QString sitePath(const QString& local) {
        return TSLocalizedString("WMBootVolumeName") + local.mid(HostPaths::root().size());
    }

    // The agent serves the logged-in account from this computer's folder, on the test's bus.
    void startAgent() {
        ASSERT_TRUE(PropertyList::write(MultipleMacState::path(), agentMachineOnly("alice")));
        ASSERT_TRUE(
            PropertyList::write(HostPaths::homeFolder() + "/.config/norvane/LastLoginDetails.plist",
                                QVariantMap{{"NorvaneUsername", "alice"},
                                            {"NorvanePassword", tessaryExtension::encryptedString(kPassword)},
                                            {"alice", "www5.norvane.test"}}));
        ASSERT_TRUE(PropertyList::write(HostPaths::applicationSupportFolder() + "/WebManagement/State.plist",
                                        QVariantMap{{"alice", "1"}}));
        qputenv("NORVANE_CONSOLE_USER", HostPaths::userName().toUtf8());
        qputenv(bus->environmentVariable(), bus->address().toUtf8());
        agent = std::make_unique<QProcess>();
        agent->setProcessChannelMode(QProcess::ForwardedChannels);
        agent->start(NORVANE_WEBMANAGEMENT_PROGRAM, QStringList{});
        ASSERT_TRUE(agent->waitForStarted(10000));
    }

    WebManagementQueue queue() const { return world.webManagementQueue("alice", kMachine); }

    // The row's tick; -1 while the outline has no such row.
    int tickOf(const QString& path) const {
        const QModelIndex row = shell->localOutline().indexOfPath(path);
        return row.isValid() ? row.data(Qt::CheckStateRole).toInt() : -1;
    }

    // The local files the account holds for the run's folder under home, by path inside home.
    QStringList storedUnderHome() const {
        const QString folder = stored(HostPaths::homeFolder());
        QStringList files;
        QDirIterator walk(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (walk.hasNext())
            files << walk.next().mid(folder.size() + 1);
        files.sort();
        return files;
    }

    std::unique_ptr<QProcess> agent;
};

TEST_F(SiteBackupSet, TheSitesSetIsShownAfterOneRefreshAndIsWhatTheNextBackupSends) {
    logIn({"Classic", false, false, false});
    for (const char* file : {"Old/a.txt", "Site/keep/x.txt", "Site/y.txt", "Site/z.txt"})
        world.makeFile("home/" + HostPaths::userName() + "/" + file, QByteArray("bytes of ") + file);
    shell->awakeFromNib();
    LocalOutlineModel& outline = shell->localOutline();
    shell->selectLocalPlace(HostPaths::homeFolder());
    outline.waitForListings();
    ASSERT_TRUE(outline.setData(outline.indexOfPath(home("Old")), Qt::Checked, Qt::CheckStateRole));
    ASSERT_EQ(shell->backupSet().selectedFilePaths(), QStringList{home("Old")});
    outline.fetchMore(outline.indexOfPath(home("Site")));
    outline.waitForListings();
    outline.setExpanded(outline.indexOfPath(home("Site")), true);

    DaemonRun daemon(world);
    startAgent();
    ASSERT_TRUE(queue().queue(QString("<REQUEST request_id=\"set\"><COMMAND>SET_BACKUPSET</COMMAND>"
                                      "<PARAM>%1</PARAM><PARAM>%2</PARAM></REQUEST>")
                                  .arg(sitePath(home("Site/keep")), sitePath(home("Site/y.txt")))));
    const auto answered = [&] {
        for (const QVariant& post : queue().posts())
            if (post.toMap().value("accepted").toBool())
                return post.toMap().value("xmldata").toString();
        return QString();
    };
    ASSERT_TRUE(waitFor([&] { return !answered().isEmpty(); }, 90));
    EXPECT_TRUE(answered().contains(">SUCCESS</")) << answered().toStdString();

    const QStringList siteSet{home("Site/y.txt"), home("Site/keep")};
    ASSERT_TRUE(waitFor([&] { return shell->backupSet().selectedFilePaths() == siteSet; }, 30))
        << shell->backupSet().selectedFilePaths().join(", ").toStdString();
    // The tree is built again for the place, and the open folder listed and opened again.
    const QMap<QString, int> ticks{{home("Old"), Qt::Unchecked},
                                   {home("Site"), Qt::PartiallyChecked},
                                   {home("Site/keep"), Qt::Checked},
                                   {home("Site/y.txt"), Qt::Checked},
                                   {home("Site/z.txt"), Qt::Unchecked}};
    const auto shownTicks = [&] {
        QMap<QString, int> shown;
        for (auto tick = ticks.cbegin(); tick != ticks.cend(); ++tick)
            shown.insert(tick.key(), tickOf(tick.key()));
        return shown;
    };
    EXPECT_TRUE(waitFor([&] { return shownTicks() == ticks; }, 30));
    for (auto tick = ticks.cbegin(); tick != ticks.cend(); ++tick)
        EXPECT_EQ(shownTicks().value(tick.key()), tick.value()) << tick.key().toStdString();

    // The daemon measures the folder the site chose; the quota reload's poll shows its size.
    const BackupSetSizeList sizes(shell->backupSetPaths().sizeFile, QString());
    ASSERT_TRUE(
        waitFor([&] { return sizes.knownSizes({home("Site/keep")}).contains(home("Site/keep")); }, 60))
        << PropertyList::toData(PropertyList::read(sizes.listPath())).toStdString();
    shell->pollBackupSetChange();
    EXPECT_EQ(shell->backupSet().backupsetTableDict().value(home("Site/keep")).toULongLong(),
              sizes.knownSizes({home("Site/keep")}).value(home("Site/keep")));

    const qsizetype runsBefore = engineRuns().size();
    ASSERT_EQ(shell->executeBackupFrom(NorvaneforMacController::BackupOrigin::Button),
              NorvaneforMacController::BackupStart::Started);
    TwoEngineRun* run = shell->interactiveRunHost().run();
    ASSERT_NE(run, nullptr);
    QSignalSpy finished(run, &TwoEngineRun::finished);
    ASSERT_TRUE(waitFor([&] { return finished.count() > 0; }, 240)) << traceText().toStdString();
    EXPECT_EQ(finished.at(0).at(0).value<TwoEngineRun::Result>().outcome,
              TwoEngineRun::Result::Outcome::Completed);
    EXPECT_GT(engineRuns().size(), runsBefore);
    // The storage's daemon may still be writing the last file when the run's end is told.
    const QStringList siteFiles{"Site/keep/x.txt", "Site/y.txt"};
    EXPECT_TRUE(waitFor([&] { return storedUnderHome() == siteFiles; }, 30))
        << storedUnderHome().join(", ").toStdString() << "\n"
        << traceText().right(3000).toStdString();
    for (const QString& file : siteFiles)
        EXPECT_TRUE(waitFor([&] { return fileContents(stored(home(file))) == fileContents(home(file)); }, 30))
            << file.toStdString();
    EXPECT_EQ(agent->state(), QProcess::Running);
}

} // namespace
