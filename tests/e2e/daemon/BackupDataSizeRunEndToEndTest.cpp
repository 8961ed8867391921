#include "BackupDataSizeRun.h"
#include "ConfiguredPath.h"
#include "FileListWalk.h"
#include "HostPaths.h"
#include "RunFileHost.h"
#include "RunListFiles.h"
#include "SslTunnel.h"
#include "StandinWorld.h"
#include "TSLocalizedString.h"
#include "TunnelPort.h"
#include "TunnelStart.h"
#include "tessaryExtension.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Spaces, quotes and a non-ASCII letter would show any quoting or encoding slip between the
// account and the tool's environment.
const QString kPassword = "size secret 'ü'";

void application() {
    // Qt allows one application object per process, and every test calls this, so later calls must
    // do nothing.
    if (QCoreApplication::instance())
        return;
    // QCoreApplication keeps a reference to argc and uses argv for its whole life, so these have
    // to outlive the call.
    static int argc = 1;
    static char name[] = "test_e2e";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
}

// The program's files where its configuration puts them, for the account "alice".
class ConfiguredHost : public RunFileHost {
public:
    QString runFilePath(const QString& key) const override {
        return QDir::cleanPath(HostPaths::expand(
            ConfiguredPath::resolve(key, {HostPaths::userName(), HostPaths::homeFolder(), "alice"})));
    }
    void logRunLine(const QString&) override {}
    void stopRun() override {}
};

// One combination of program, engine (1 or 2) and route; portKey names the configuration entry
// that must hold the port used.
struct Case {
    const char* name;
    RunProfile profile;
    int engine;
    bool tunnel;
    const char* portKey;
};

} // namespace

// The size run is a job of either program: its start returns at once, its end comes as a signal,
// its command line is the classic size run's with the program's port, the password travels only
// in the tool's environment, and the size it leaves is what the quota trim reads.
TEST(BackupDataSizeRun, EitherProgramsSizeRunLeavesTheSizeTheTrimReads) {
    application();
    if (QStandardPaths::findExecutable("stunnel4").isEmpty())
        GTEST_SKIP() << "stunnel4 is not installed";
    // Picked before the world is built, because the configuration, the tunnel and the expected
    // command line must all agree on it.
    const QString tunnelPort = freeTunnelPort();
    StandinWorld world({{"SSLPort", tunnelPort}, {"DSSLPort", tunnelPort}});
    ASSERT_TRUE(world.started());
    world.putAccount("alice", world.classicAccount(kPassword));
    SslTunnel tunnel({"stunnel4", world.path("tunnel/stunnel.conf"), world.path("tunnel/stunnel.pid")});
    StunnelConfiguration::Settings settings;
    settings.pidFile = world.path("tunnel/stunnel.pid");
    settings.acceptPort = tunnelPort;
    settings.server = "127.0.0.1";
    settings.serverPort = QString::number(world.sslPort());
    settings.caFile = world.caFile();
    QString problem;
    ASSERT_TRUE(startTunnelAndWait(tunnel, settings, &problem)) << problem.toStdString();

    // Four of the eight combinations are enough for each program and each engine to run once
    // directly and once through the tunnel.
    const Case cases[] = {
        {"application, engine one, direct", RunProfile::application(), 1, false, "NonSSLPort"},
        {"application, engine two, tunnel", RunProfile::application(), 2, true, "SSLPort"},
        {"daemon, engine one, tunnel", RunProfile::daemon(), 1, true, "DSSLPort"},
        {"daemon, engine two, direct", RunProfile::daemon(), 2, false, "NonSSLPort"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConfiguredHost host;
        // The profile's file arrays count from 0: engine 1 uses index 0, engine 2 index 1.
        const int side = c.engine - 1;
        const QString source = host.runFilePath(c.profile.files.source[side]);
        // The counter gives every case its own file, "piece 0.bin" to "piece 3.bin", so none meets
        // an earlier case's file.
        const QString file = world.makeFile(QString("home/alice/piece %1.bin").arg(n++), randomBytes(700000));
        ASSERT_TRUE(FileListWalk::writeListFile(source, file));
        ASSERT_TRUE(FileListWalk::writeListFile(host.runFilePath(c.profile.files.requestSize[side]),
                                                QByteArray("999999999")));

        BackupDataSizeRun run(host, c.profile);
        QSignalSpy finished(&run, &BackupDataSizeRun::finished);
        BackupDataSizeRun::Request request;
        request.engine = c.engine;
        request.tool = world.tool("ExecuterPath");
        request.user = "alice";
        request.server = "127.0.0.1";
        request.tunnel = c.tunnel;
        if (c.tunnel)
            request.tunnelPort = tunnel.port();
        request.password = kPassword;
        // An inherited value could otherwise stand in for the password given in the request.
        request.base.remove("RSYNC_PASSWORD");
        run.start(request);
        // No event loop has run since the start, so a count above 0 would mean the signal came
        // from inside start().
        EXPECT_EQ(finished.count(), 0) << "the start does not wait for the tool";
        EXPECT_EQ(RunListFiles(host, c.profile).getBackupsetSize(c.engine), 0.0)
            << "the earlier size is gone";
        ASSERT_TRUE(finished.wait(60000));
        EXPECT_TRUE(finished.at(0).at(0).toBool());

        // The file holds bytes and the reader gives units of 1048576: 700000 becomes about 0.668,
        // where the outdated 999999999 would give about 953.7.
        EXPECT_DOUBLE_EQ(RunListFiles(host, c.profile).getBackupsetSize(c.engine), 700000 / 1048576.0);
        // The listed path has no leading slash, as it is relative to the "/" given to the tool as
        // its source.
        EXPECT_EQ(tessaryExtension::loadStringFromFile(host.runFilePath(c.profile.files.requestList[side])),
                  file.mid(1));
        const QString port = c.tunnel ? tunnelPort : world.port();
        // The whole list is compared, so an extra argument, such as the password, fails too. The
        // second case, for example, expects -J, the tunnel's port and alice@localhost::tessary/.
        EXPECT_EQ(world.toolRuns().last(),
                  (QStringList{"-v", "-t", c.engine == 1 ? "-j" : "-J", "--compress", "--inplace",
                               "--port=" + port, "--timeout=90", "--block-size=30720", "--progress",
                               "--relative", "--files-from=" + source, "/",
                               QString("alice@%1::tessary/").arg(c.tunnel ? "localhost" : "127.0.0.1")}));
        EXPECT_EQ(TSLocalizedString(c.portKey), port);
    }
}

// Without a source list nothing is run: the engine's files are emptied all the same, so that no
// earlier size is read as this list's, and the end still comes as a signal.
TEST(BackupDataSizeRun, WithoutASourceListNoToolRunsAndTheEndStillComes) {
    application();
    StandinWorld world;
    ASSERT_TRUE(world.started());
    ConfiguredHost host;
    const RunProfile profile = RunProfile::application();
    for (int engine : {1, 2}) {
        const int side = engine - 1;
        // All three files get old content while the source list is left unwritten, so what is
        // checked below comes from the run itself.
        for (const QString& key : {profile.files.requestList[side], profile.files.incrementList[side],
                                   profile.files.requestSize[side]})
            ASSERT_TRUE(FileListWalk::writeListFile(host.runFilePath(key), QByteArray("stale")));
        BackupDataSizeRun run(host, profile);
        QSignalSpy finished(&run, &BackupDataSizeRun::finished);
        BackupDataSizeRun::Request request;
        request.engine = engine;
        request.tool = world.tool("ExecuterPath");
        request.user = "alice";
        request.server = "127.0.0.1";
        run.start(request);
        // The spy's wait counts only signals that arrive after it begins, so even a run with
        // nothing to do must end from the event loop and not within start().
        ASSERT_TRUE(finished.wait(10000));
        EXPECT_FALSE(finished.at(0).at(0).toBool());
        EXPECT_TRUE(world.toolRuns().isEmpty());
        EXPECT_EQ(tessaryExtension::loadStringFromFile(host.runFilePath(profile.files.requestList[side])),
                  "");
        EXPECT_EQ(tessaryExtension::loadStringFromFile(host.runFilePath(profile.files.requestSize[side])),
                  "");
        // Engine one's increment list is removed and left for the tool to write; engine two's is emptied.
        EXPECT_EQ(QFileInfo::exists(host.runFilePath(profile.files.incrementList[side])), engine == 2);
    }
}
