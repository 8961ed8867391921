#include "ServiceRequestJob.h"
#include "SilentListener.h"
#include "TestApplication.h"
#include "TestTime.h"

#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>

namespace {

SynchronousWrapper::Request localRequest(quint16 port, int timeoutSeconds) {
    SynchronousWrapper::Request request;
    request.url = QUrl(QString("http://127.0.0.1:%1/cgi-bin/recalculate_mac.cgi").arg(port));
    request.timeoutSeconds = timeoutSeconds;
    return request;
}

} // namespace

// A service that accepts and never answers: the job's start returns at once, the thread that
// started it serves its timers meanwhile, and the answer is the time-out's network error.
TEST(ServiceRequestJob, ASilentServiceLeavesTheStartingThreadServingAndEndsAtTheTimeOut) {
    testApplication();
    SilentListener silent;
    ASSERT_NE(silent.port(), 0);
    ServiceRequestJob job;
    std::optional<QByteArray> reply;
    SynchronousWrapper::Error error;
    QObject::connect(&job, &ServiceRequestJob::answered,
                     [&](const QByteArray& body, const SynchronousWrapper::Error& failure) {
                         reply = body;
                         error = failure;
                     });
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start(10);
    job.start(localRequest(silent.port(), 2));
    EXPECT_TRUE(job.isRunning());
    EXPECT_FALSE(reply.has_value());
    ASSERT_TRUE(QTest::qWaitFor([&reply] { return reply.has_value(); }, TestTime::scaled(60000)));
    EXPECT_GT(ticks, 0) << "the starting thread's timers ran while the service was silent";
    EXPECT_TRUE(reply->isEmpty());
    EXPECT_EQ(error.domain, SynchronousWrapper::kNetworkErrorDomain);
    EXPECT_EQ(error.code, int(QNetworkReply::TimeoutError));
}

// A job stopped, or destroyed, while its service is silent takes its request with it and tells
// nothing.
TEST(ServiceRequestJob, AJobStoppedWhileItsServiceIsSilentEndsItsRequestAndTellsNothing) {
    testApplication();
    SilentListener silent;
    ASSERT_NE(silent.port(), 0);
    ServiceRequestJob job;
    int answers = 0;
    QObject::connect(&job, &ServiceRequestJob::answered, [&answers] { ++answers; });
    job.start(localRequest(silent.port(), 900));
    ASSERT_TRUE(QTest::qWaitFor([&silent] { return silent.called(); }, TestTime::scaled(30000)));
    job.stop();
    EXPECT_FALSE(job.isRunning());
    QCoreApplication::processEvents();
    EXPECT_EQ(answers, 0);
}
