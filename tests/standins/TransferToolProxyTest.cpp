// The transfer tool given a web proxy: both variants open their connection to the storage service
// through Debian's tinyproxy with basic authentication, the classic one hands it to rsync as
// "RSYNC_PROXY", and a proxy that refuses, hangs or turns the credentials down ends the run within
// the tool's time-out with the words the system classifies, before anything is sent.
#include "ProxyServer.h"
#include "SilentListener.h"
#include "StandinWorld.h"
#include "TestTime.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

#include <ostream>

namespace {

const QString kStoragePassword = "storage secret";
const QString kProxyUser = "ann";
const QString kProxyPassword = "proxy.pass-1";
const char* kProxyPasswordVariable = "NORVANE_PROXY_PASSWORD";

// Replaces the first argument that starts with the option and an equals sign. If there is none,
// the new argument goes to the front, ahead of the source and destination at the end. Pass the
// option without the equals sign: "--timeout" finds "--timeout=900" and leaves an argument such as
// "--timeouts=1" alone.
QStringList withArgument(QStringList arguments, const QString& option, const QString& argument) {
    for (QString& existing : arguments) {
        if (existing.startsWith(option + "=")) {
            existing = argument;
            return arguments;
        }
    }
    arguments.prepend(argument);
    return arguments;
}

int countOf(const QByteArray& text, const QByteArray& word) {
    return int(text.count(word));
}

// Shared by the plain and the parameterized tests below. The orka flag that its helpers take picks
// the tool key, the account, the password variable and the argument list together, so pass the
// same value to all of them within one run.
class TransferToolProxy : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(world.started());
        QDir().mkpath(world.path("proxy"));
        QString error;
        ASSERT_TRUE(proxy.start(&error)) << error.toStdString();
        world.putAccount("alice", world.classicAccount(kStoragePassword));
        world.putAccount("olga", world.orkaAccount(kStoragePassword));
        // One tiny file and one of 300 KiB in a subfolder, so the proxied connection has to carry
        // more than a single small write. Their absolute paths serve both as the list for the tool
        // and as the names to look up in the storage afterwards.
        files = {world.makeFile("home/alice/Docs/a.txt", "first\n"),
                 world.makeFile("home/alice/Docs/deeper/b.bin", randomBytes(300 * 1024))};
        list = world.writeList("run/source.txt", files);
    }

    // The daemon's engine of the variant at its first start, through the proxy argument given.
    QStringList engine(bool orka, const QString& proxyArgument, int timeoutSeconds = 900) const {
        const QStringList arguments =
            orka ? world.orkaEngineArguments(errorLog(), world.path("run/throttle.txt"), cancelFile(), list,
                                             "olga@127.0.0.1::tessary/")
                 : world.classicEngineArguments(errorLog(), list, "alice@127.0.0.1::tessary");
        // The 900 seconds by default are far longer than the limits these tests wait for, so a run
        // that ends early under the default did not end through its time-out.
        return withArgument(withArgument(arguments, "--proxy", proxyArgument), "--timeout",
                            "--timeout=" + QString::number(timeoutSeconds));
    }
    QMap<QString, QString> environment(bool orka, const QString& proxyPassword) const {
        QMap<QString, QString> variables{{orka ? "ORKA_PASSWORD" : "RSYNC_PASSWORD", kStoragePassword}};
        // Null and empty differ here: QString() leaves the variable out of the environment, while
        // an empty but non-null string would set it to nothing.
        if (!proxyPassword.isNull())
            variables.insert(kProxyPasswordVariable, proxyPassword);
        return variables;
    }
    static QString key(bool orka) { return orka ? "ExecuterPathOrka" : "SchedulerExecuterPath"; }
    static QString user(bool orka) { return orka ? "olga" : "alice"; }
    QString errorLog() const { return world.path("run/errors.txt"); }
    QString cancelFile() const { return world.path("run/cancel.txt"); }
    QString throughTinyproxy() const {
        return "--proxy=" + kProxyUser + "@127.0.0.1:" + QString::number(proxy.port());
    }
    QByteArray proxyLog() const { return fileContents(proxy.logPath()); }
    // tinyproxy's line for a CONNECT to the storage service (the rsync daemon).
    QByteArray connectLine() const { return "CONNECT 127.0.0.1:" + world.port().toUtf8() + " HTTP/1.0"; }
    bool storedNothing(bool orka) const { return bytesUnder(world.storage() + "/data/" + user(orka)) == 0; }

    StandinWorld world;
    // Must stay declared after world: its initializer calls world.path(), and members are built in
    // order of declaration. On the way out the proxy is destroyed first, while the world still
    // exists.
    ProxyServer proxy{world.path("proxy"), kProxyUser, kProxyPassword};
    QStringList files;
    QString list;
};

// The parameter is the orka flag: false runs the classic tool, true the Orka one.
class ProxiedTransfer : public TransferToolProxy, public ::testing::WithParamInterface<bool> {};

TEST_P(ProxiedTransfer, TheBackupArrivesThroughTheProxyWithTheCredentialsOnNoCommandLine) {
    const bool orka = GetParam();
    const StandinWorld::Result result =
        world.run(key(orka), engine(orka, throughTinyproxy()), environment(orka, kProxyPassword));

    EXPECT_EQ(result.exitCode, 0) << result.errors.toStdString();
    EXPECT_TRUE(result.errors.isEmpty()) << result.errors.toStdString();
    for (const QString& file : files)
        EXPECT_EQ(fileContents(world.stored(user(orka), file)), fileContents(file)) << file.toStdString();
    // tinyproxy is a process of its own, so its log line may appear after the tool has ended.
    // Polling avoids a failure that depends on timing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return proxyLog().contains(connectLine()); }, TestTime::scaled(5000)))
        << proxyLog().toStdString();
    // The classic tool's own connection, then rsync's for the transfer.
    EXPECT_GE(countOf(proxyLog(), connectLine()), orka ? 1 : 2) << proxyLog().toStdString();
}

INSTANTIATE_TEST_SUITE_P(BothVariants, ProxiedTransfer, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Orka" : "Classic");
                         });

// --- A proxy that fails the run ---

enum class Failing { Refuses, Hangs, WrongPassword, NoPassword };

// One row of the table below. The proxy field picks what goes wrong, and orka picks the tool that
// meets it.
struct FailingCase {
    const char* name;
    Failing proxy;
    bool orka;
    // The words of the error text the system classifies this failure by.
    const char* classified;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FailingCase. Without it a failing case would be shown as raw bytes instead of its name.
void PrintTo(const FailingCase& test, std::ostream* out) {
    *out << test.name;
}

class FailingProxy : public TransferToolProxy, public ::testing::WithParamInterface<FailingCase> {};

TEST_P(FailingProxy, EndsWithinTheTimeOutWithAClassifiedErrorAndSendsNothing) {
    const FailingCase& test = GetParam();
    constexpr int kTimeoutSeconds = 2;
    SilentListener hanging;
    // Starts from a proxy and password that work, and the switch changes one of the two. The
    // failure seen then comes from that one change.
    QString argument = throughTinyproxy();
    QString proxyPassword = kProxyPassword;
    switch (test.proxy) {
    case Failing::Refuses:
        argument = "--proxy=" + kProxyUser + "@127.0.0.1:" + QString::number(refusingLoopbackPort());
        break;
    case Failing::Hangs:
        argument = "--proxy=" + kProxyUser + "@127.0.0.1:" + QString::number(hanging.port());
        break;
    case Failing::WrongPassword:
        proxyPassword = "not.the-password";
        break;
    case Failing::NoPassword:
        // A null password makes environment() leave the variable out, which is not the same case
        // as a wrong one.
        proxyPassword = QString();
        break;
    }
    QElapsedTimer clock;
    clock.start();
    const StandinWorld::Result result = world.run(
        key(test.orka), engine(test.orka, argument, kTimeoutSeconds), environment(test.orka, proxyPassword));

    // The limit is (2 + 3) * 1000 = 5000 ms: the tool's own time-out plus three seconds for
    // starting and ending the process.
    EXPECT_LT(clock.elapsed(), (kTimeoutSeconds + 3) * 1000);
    EXPECT_EQ(result.exitCode, 10) << result.errors.toStdString();
    EXPECT_TRUE(result.errors.contains(test.classified)) << result.errors.toStdString();
    EXPECT_TRUE(result.errors.contains(test.orka ? "nvorka error: error in socket IO (code 10)"
                                                 : "rsync error: error in socket IO (code 10)"))
        << result.errors.toStdString();
    EXPECT_EQ(fileContents(errorLog()), result.errors) << "the error file tells the same";
    EXPECT_TRUE(storedNothing(test.orka));
    // This says most for the refusing and hanging proxies, where the tool does hold the real
    // password. The other two cases give it a wrong one or none.
    EXPECT_FALSE(result.errors.contains(kProxyPassword.toUtf8()));
    // Shows that the tool did reach the listener, so the time-out was spent waiting for an answer
    // and not on some earlier step.
    if (test.proxy == Failing::Hangs) {
        EXPECT_TRUE(hanging.called());
    }
}

INSTANTIATE_TEST_SUITE_P(
    EachFailure, FailingProxy,
    ::testing::Values(
        FailingCase{"ClassicRefused", Failing::Refuses, false, "Connection refused"},
        FailingCase{"OrkaRefused", Failing::Refuses, true, "Connection refused"},
        FailingCase{"ClassicHanging", Failing::Hangs, false, "Operation timed out"},
        FailingCase{"OrkaHanging", Failing::Hangs, true, "Operation timed out"},
        FailingCase{"ClassicWrongPassword", Failing::WrongPassword, false, "bad response from proxy"},
        FailingCase{"OrkaWrongPassword", Failing::WrongPassword, true, "bad response from proxy"},
        FailingCase{"OrkaWithoutPasswordVariable", Failing::NoPassword, true, "bad response from proxy"}),
    [](const ::testing::TestParamInfo<FailingCase>& info) { return std::string(info.param.name); });

// A cancel reaches a run that waits on a silent proxy at once, not at its time-out.
TEST_F(TransferToolProxy, ACancelEndsTheWaitForAHangingProxy) {
    SilentListener hanging;
    // The file exists but is empty when the tool starts, which must not count as a cancel. The "3"
    // written later is what ends the run.
    writeText(cancelFile(), "");
    std::unique_ptr<QProcess> tool =
        world.start(key(true), engine(true, "--proxy=:@127.0.0.1:" + QString::number(hanging.port())),
                    environment(true, QString()));
    // The cancel must come after the connection. Written earlier, it could end the run before the
    // tool waits on the proxy, and the test would pass without covering that wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return hanging.called(); }, TestTime::scaled(10000)));

    writeText(cancelFile(), "3");
    QElapsedTimer clock;
    clock.start();
    // The five seconds keep a stuck tool from blocking the test, and the check after it holds the
    // real limit of one second. The engine's time-out is 900 seconds here, so it cannot be what
    // ended the run.
    ASSERT_TRUE(tool->waitForFinished(5000));
    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_EQ(tool->exitCode(), 20);
    EXPECT_TRUE(storedNothing(true));
}

TEST_F(TransferToolProxy, AnOrkaDeleteGoesThroughTheProxyAndAWrongPasswordDeletesNothing) {
    writeText(world.stored("olga", "Docs/old.txt"), "old");
    const QStringList arguments{"--delete-items", "--no-relative",
                                "--files-from=" + world.writeList("run/delete.txt", {"/Docs/old.txt"}),
                                throughTinyproxy(), "olga@127.0.0.1::tessary/"};

    // Both runs share one argument list and differ in the proxy password alone. The empty output
    // matters as much as the exit code, since a "[deleted]" record would report an item that is
    // still stored.
    const StandinWorld::Result refused = world.run(key(true), arguments, environment(true, "not.it"));
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_TRUE(refused.errors.contains("bad response from proxy")) << refused.errors.toStdString();
    EXPECT_TRUE(refused.output.isEmpty()) << refused.output.toStdString();
    EXPECT_TRUE(QFileInfo::exists(world.stored("olga", "Docs/old.txt")));

    const StandinWorld::Result deleted = world.run(key(true), arguments, environment(true, kProxyPassword));
    EXPECT_EQ(deleted.exitCode, 0) << deleted.errors.toStdString();
    EXPECT_EQ(deleted.output, "[deleted][/Docs/old.txt]\n[completed][tot_items_deleted=1]\n");
    EXPECT_FALSE(QFileInfo::exists(world.stored("olga", "Docs/old.txt")));
    EXPECT_TRUE(proxyLog().contains(connectLine())) << proxyLog().toStdString();
}

// A proxy argument without a host or a port is a usage error, and the message repeats nothing of
// the argument.
TEST_F(TransferToolProxy, AProxyArgumentWithoutHostOrPortIsAUsageError) {
    // The four forms lack a port, lack the user part before the "@", lack a host, and give a port
    // that is not a number. They share one message.
    for (const QString& argument : {QString("--proxy=ann@127.0.0.1"), QString("--proxy=127.0.0.1:3128"),
                                    QString("--proxy=ann@:3128"), QString("--proxy=ann@127.0.0.1:port")}) {
        SCOPED_TRACE(argument.toStdString());
        for (const bool orka : {false, true}) {
            const StandinWorld::Result result =
                world.run(key(orka), engine(orka, argument), environment(orka, kProxyPassword));
            EXPECT_EQ(result.exitCode, 1);
            EXPECT_TRUE(result.errors.contains("--proxy: the proxy's host or port is missing"))
                << result.errors.toStdString();
            EXPECT_FALSE(result.errors.contains("ann")) << result.errors.toStdString();
            EXPECT_TRUE(storedNothing(orka));
        }
    }
}

} // namespace
