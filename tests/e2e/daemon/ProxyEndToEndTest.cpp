// Scheduled backups of the daemon program through the user's web proxy: Debian's tinyproxy with
// basic authentication in front of the stand-in world, for the account service's requests and the
// Orka transfer tool alike. With the right credentials the backup arrives and the proxy's log shows
// the tool's connection to the storage service. A proxy that refuses the tool, a connection that
// hangs behind it, a wrong proxy password or a proxy that never answers at all send nothing, and
// the daemon still stops within 5 seconds.
#include "Clock.h"
#include "DaemonWorld.h"
#include "PropertyList.h"
#include "ProxyServer.h"
#include "SchedulesArchive.h"
#include "SilentListener.h"
#include "StandinWorld.h"
#include "TSLocalizedString.h"
#include "tessaryExtension.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <ostream>

namespace {

const QString kUser = QStringLiteral("alice");
const QString kProxyUser = QStringLiteral("ann");
const QString kProxyPassword = QStringLiteral("proxy.pass-1");

QString accountFile(const char* key) {
    return QDir::cleanPath(TSLocalizedString(key).replace("%@", kUser));
}

QString traceText() {
    return tessaryExtension::loadStringFromFile(TSLocalizedString("DaemonTraceFilePath"));
}

class ProxyEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(world.started());
        QDir().mkpath(world.path("proxy"));
        world.putAccount(kUser, world.orkaAccount(kUser + "-secret"));
        PropertyList::write(accountFile("OrkaUserDetails"), QVariantMap{{"UserName", kUser}});
        PropertyList::write(accountFile("DefaultKeyPath"), QVariantMap{{kUser, "DEFAULT"}});
        files = {world.makeFile("home/alice/Docs/a.txt", "first\n"),
                 world.makeFile("home/alice/Docs/deeper/b.bin", randomBytes(200 * 1024))};
    }

    void useProxy(quint16 port, const QString& password) const {
        PropertyList::write(TSLocalizedString("ProxySetting"),
                            QVariantMap{{"ProxyEnable", 1},
                                        {"ProxyAddress", "127.0.0.1"},
                                        {"ProxyPort", QString::number(port)},
                                        {"ProxyAuthEnable", 1},
                                        {"ProxyUserName", kProxyUser},
                                        {"ProxyPassword", tessaryExtension::encryptedString(password)}});
    }
    void scheduleDueJob() const {
        const QString setFile = world.path("alice-backupset.plist");
        PropertyList::write(setFile, QVariantList{world.path("home/alice/Docs")});
        const QDateTime due = wholeSeconds(Clock::now().addSecs(-30));
        ASSERT_TRUE(SchedulesArchive::write({scheduledJob(due, 2, setFile)}));
    }
    bool storedNothing() const { return bytesUnder(world.storage() + "/data/" + kUser) == 0; }

    StandinWorld world;
    ProxyServer proxy{world.path("proxy"), kProxyUser, kProxyPassword};
    QStringList files;
};

TEST_F(ProxyEndToEnd, TheBackupArrivesThroughTheProxy) {
    QString error;
    ASSERT_TRUE(proxy.start(&error)) << error.toStdString();
    useProxy(proxy.port(), kProxyPassword);
    scheduleDueJob();
    DaemonRun daemon(world);

    ASSERT_TRUE(waitFor([] { return scheduleSessionText().contains("Successfully completed backup"); }, 120))
        << scheduleSessionText().toStdString();
    for (const QString& file : files)
        EXPECT_EQ(fileContents(world.stored(kUser, file)), fileContents(file)) << file.toStdString();
    const QByteArray log = fileContents(proxy.logPath());
    EXPECT_TRUE(log.contains("CONNECT 127.0.0.1:" + world.port().toUtf8() + " HTTP/1.0"))
        << log.toStdString();
    EXPECT_TRUE(log.contains("CONNECT 127.0.0.1:" + QByteArray::number(world.httpsPort()) + " HTTP/"))
        << "the account service is asked through the proxy too";
}

// --- A proxy that fails the run ---

enum class Failing { RefusesTheTool, HangsBehindTheProxy, WrongPassword, NeverAnswers };

struct FailingCase {
    const char* name;
    Failing proxy;
    // What the daemon's trace tells once the failure has been met; the run has not sent anything.
    const char* met;
    // The session log's line for it, when the run gets that far.
    const char* sessionLine;
};

void PrintTo(const FailingCase& test, std::ostream* out) {
    *out << test.name;
}

class FailingProxyRun : public ProxyEndToEnd, public ::testing::WithParamInterface<FailingCase> {};

TEST_P(FailingProxyRun, SendsNothingAndTheDaemonStillStopsWithinFiveSeconds) {
    const FailingCase& test = GetParam();
    SilentListener silent;
    quint16 proxyPort = 0;
    QString password = kProxyPassword;
    const QString servicePortFile = world.storage() + "/rsyncd/rsyncd.port";
    switch (test.proxy) {
    case Failing::RefusesTheTool:
        // The proxy lets the account service through, not the storage service.
        proxy.setConnectPorts({quint16(world.httpsPort())});
        break;
    case Failing::HangsBehindTheProxy:
        // The storage service the tool reaches through the proxy takes the connection and never
        // greets.
        writeText(servicePortFile, QByteArray::number(silent.port()) + "\n");
        break;
    case Failing::WrongPassword:
        password = "not.the-password";
        break;
    case Failing::NeverAnswers:
        proxyPort = silent.port();
        break;
    }
    if (proxyPort == 0) {
        QString error;
        ASSERT_TRUE(proxy.start(&error)) << error.toStdString();
        proxyPort = proxy.port();
    }
    useProxy(proxyPort, password);
    scheduleDueJob();
    DaemonRun daemon(world);

    ASSERT_TRUE(waitFor(
        [&] {
            return test.proxy == Failing::HangsBehindTheProxy || test.proxy == Failing::NeverAnswers
                       ? silent.called()
                       : traceText().contains(test.met) &&
                             scheduleSessionText().contains(QString::fromUtf8(test.sessionLine));
        },
        90))
        << traceText().toStdString() << "\n"
        << scheduleSessionText().toStdString();
    EXPECT_TRUE(storedNothing());

    QElapsedTimer stopping;
    stopping.start();
    ASSERT_EQ(::kill(static_cast<pid_t>(daemon.process().processId()), SIGTERM), 0);
    ASSERT_TRUE(daemon.process().waitForFinished(5000)) << "still running 5 s after the stop";
    EXPECT_LT(stopping.elapsed(), 5000);
    EXPECT_EQ(daemon.process().exitCode(), 0);
    EXPECT_TRUE(waitFor([this] { return transferProcessesOf(world).isEmpty(); }, 1));
    EXPECT_TRUE(storedNothing());
    EXPECT_FALSE(scheduleSessionText().contains("Successfully completed backup"));
}

INSTANTIATE_TEST_SUITE_P(
    EachFailure, FailingProxyRun,
    ::testing::Values(
        // The tool's connection is refused: a connection error, which the run retries.
        FailingCase{"RefusesTheTool", Failing::RefusesTheTool, "bad response from proxy", "Retrying..."},
        FailingCase{"HangsBehindTheProxy", Failing::HangsBehindTheProxy, "", ""},
        // The account service cannot be asked through the proxy: the run does not start.
        FailingCase{"WrongPassword", Failing::WrongPassword, "unable to fetch details from script", ""},
        FailingCase{"NeverAnswers", Failing::NeverAnswers, "", ""}),
    [](const ::testing::TestParamInfo<FailingCase>& info) { return std::string(info.param.name); });

} // namespace
