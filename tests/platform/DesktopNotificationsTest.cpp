#include "DesktopNotifications.h"
#include "FakeNotificationService.h"
#include "PrivateBus.h"
#include "TempRoot.h"
#include "TraceCapture.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

// The session bus connection is made once per process, so every case here runs in a process of
// its own (as CTest runs them) and points DBUS_SESSION_BUS_ADDRESS at a bus of its own first.

namespace {

// Generous against a loaded or sanitized build, yet far below what a call without a timeout
// (25 s by default) would take.
constexpr qint64 boundWithSlackMs = DesktopNotifications::replyTimeoutMs + 1500;

class DesktopNotificationsTest : public testing::Test {
protected:
    void TearDown() override { qunsetenv("DBUS_SESSION_BUS_ADDRESS"); }

    // Makes the private bus the session bus of this process.
    void usePrivateBus() {
        if (QStandardPaths::findExecutable("dbus-daemon").isEmpty())
            GTEST_SKIP() << "dbus-daemon is not installed";
        bus = std::make_unique<PrivateBus>(root, PrivateBus::Kind::Session);
        ASSERT_FALSE(bus->address().isEmpty());
        qputenv(bus->environmentVariable(), bus->address().toUtf8());
    }
    void useServer(ServerKind kind) {
        usePrivateBus();
        if (IsSkipped() || HasFatalFailure())
            return;
        service = std::make_unique<FakeNotificationService>(bus->address(), kind);
        ASSERT_TRUE(service->registered());
    }

    int argc = 1;
    char name[27] = "desktop-notifications-test";
    char* argv[1] = {name};
    QCoreApplication application{argc, argv};
    TempRoot root;
    std::unique_ptr<PrivateBus> bus;
    std::unique_ptr<FakeNotificationService> service;
};

DesktopNotifications::Notice backupNotice() {
    DesktopNotifications::Notice notice;
    notice.appName = "Norvane";
    notice.summary = "Your Backup job will start in next 45 minute(s).";
    notice.body = "Backup completed successfully";
    notice.appIcon = "file:///usr/share/norvane/icon.png";
    notice.expireTimeout = 8000;
    return notice;
}

} // namespace

TEST_F(DesktopNotificationsTest, TheCallCarriesTheTextsAndUpdatesANoticeInPlace) {
    useServer(ServerKind::PlainTextOnly);
    if (IsSkipped() || HasFatalFailure())
        return;
    const DesktopNotifications::Notice notice = backupNotice();
    const uint id = DesktopNotifications::notify(notice);
    EXPECT_EQ(id, 42u);

    auto calls = service->server().calls("Notify");
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].signature(), "susssasa{sv}i");
    const QVariantList arguments = calls[0].arguments();
    EXPECT_EQ(arguments.value(0).toString(), notice.appName);
    EXPECT_EQ(arguments.value(1).toUInt(), 0u);
    EXPECT_EQ(arguments.value(2).toString(), notice.appIcon);
    EXPECT_EQ(arguments.value(3).toString(), notice.summary);
    EXPECT_EQ(arguments.value(4).toString(), notice.body);
    EXPECT_EQ(arguments.value(7).toInt(), 8000);

    DesktopNotifications::Notice update = notice;
    update.body = "Backup stopped";
    update.replacesId = id;
    EXPECT_EQ(DesktopNotifications::notify(update), id);
    calls = service->server().calls("Notify");
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[1].arguments().value(1).toUInt(), id);
    EXPECT_EQ(calls[1].arguments().value(4).toString(), "Backup stopped");
}

TEST_F(DesktopNotificationsTest, MarkupCharactersReachTheUserAsPlainText) {
    const struct {
        ServerKind kind;
        QString body;
        QString sent;
    } cases[] = {
        {ServerKind::ReadsBodyMarkup, "Backed up <b>Tax</b> & \"Q&A\"'s folder",
         "Backed up &lt;b&gt;Tax&lt;/b&gt; &amp; \"Q&amp;A\"'s folder"},
        {ServerKind::ReadsBodyMarkup, "<a href=\"http://x.invalid\">renew</a>",
         "&lt;a href=\"http://x.invalid\"&gt;renew&lt;/a&gt;"},
        // An entity already in the text is the user's text, not markup.
        {ServerKind::ReadsBodyMarkup, "AT&amp;T", "AT&amp;amp;T"},
        // A server that cannot say how it reads the body is treated as one that reads markup.
        {ServerKind::KnowsNoCapabilities, "a <i>b</i> & c", "a &lt;i&gt;b&lt;/i&gt; &amp; c"},
        // A plain-text server shows the characters as they are; escaping would show "&amp;".
        {ServerKind::PlainTextOnly, "a <i>b</i> & c", "a <i>b</i> & c"},
    };
    usePrivateBus();
    if (IsSkipped() || HasFatalFailure())
        return;
    for (const auto& c : cases) {
        service.reset();
        service = std::make_unique<FakeNotificationService>(bus->address(), c.kind);
        ASSERT_TRUE(service->registered());
        DesktopNotifications::Notice notice = backupNotice();
        notice.summary = "Tom & <Jerry>";
        notice.body = c.body;
        EXPECT_NE(DesktopNotifications::notify(notice), 0u) << c.body.toStdString();
        const auto calls = service->server().calls("Notify");
        ASSERT_EQ(calls.size(), 1) << c.body.toStdString();
        EXPECT_EQ(calls[0].arguments().value(4).toString(), c.sent) << c.body.toStdString();
        // The summary is plain text for every server, so it goes as it is.
        EXPECT_EQ(calls[0].arguments().value(3).toString(), "Tom & <Jerry>");
    }
}

TEST_F(DesktopNotificationsTest, NoServerOnTheBusGivesZeroAtOnce) {
    usePrivateBus();
    if (IsSkipped() || HasFatalFailure())
        return;
    TraceCapture trace;
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_EQ(DesktopNotifications::notify(backupNotice()), 0u);
    EXPECT_LT(elapsed.elapsed(), boundWithSlackMs);
    EXPECT_TRUE(trace.contains("no notification server answered"));
}

TEST_F(DesktopNotificationsTest, AServerThatNeverAnswersGivesZeroWithinTheBound) {
    useServer(ServerKind::NeverAnswers);
    if (IsSkipped() || HasFatalFailure())
        return;
    TraceCapture trace;
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_EQ(DesktopNotifications::notify(backupNotice()), 0u);
    EXPECT_LT(elapsed.elapsed(), boundWithSlackMs);
    // The question about markup used the time up: the notice itself is not sent late.
    EXPECT_TRUE(service->server().calls("Notify").isEmpty());
    EXPECT_TRUE(trace.contains("no notification server answered"));
}

TEST_F(DesktopNotificationsTest, NoSessionBusGivesZero) {
    qputenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + root.path("no-such-socket")).toUtf8());
    TraceCapture trace;
    EXPECT_EQ(DesktopNotifications::notify(backupNotice()), 0u);
    EXPECT_TRUE(trace.contains("no session bus"));
}
