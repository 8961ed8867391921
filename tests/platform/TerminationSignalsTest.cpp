// A stop signal sent to the process reaches the event loop of the thread that listens for it, so
// that a service can stop in order; a second one, while it is still stopping, is not held back.
#include "TerminationSignals.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace {

void (*currentHandler(int signal))(int) {
    struct sigaction action {};
    ::sigaction(signal, nullptr, &action);
    return action.sa_handler;
}

class TerminationSignalsTest : public testing::TestWithParam<int> {
protected:
    int argc = 1;
    char name[25] = "termination-signals-test";
    char* argv[1] = {name};
    QCoreApplication application{argc, argv};
};

TEST_P(TerminationSignalsTest, ASignalToTheProcessArrivesOnTheEventLoopOnce) {
    const int signal = GetParam();
    QList<int> received;
    {
        TerminationSignals termination;
        ASSERT_TRUE(termination.isListening());
        QObject::connect(&termination, &TerminationSignals::received,
                         [&received](int number) { received << number; });

        ASSERT_EQ(::kill(::getpid(), signal), 0);
        const QDeadlineTimer deadline(10000);
        while (received.isEmpty() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);

        EXPECT_EQ(received, QList<int>{signal});
        EXPECT_EQ(currentHandler(signal), SIG_DFL) << "a second signal must end a stop that hangs";
    }
    EXPECT_EQ(currentHandler(SIGTERM), SIG_DFL);
    EXPECT_EQ(currentHandler(SIGINT), SIG_DFL);
}

INSTANTIATE_TEST_SUITE_P(StopSignals, TerminationSignalsTest, testing::Values(SIGTERM, SIGINT),
                         [](const testing::TestParamInfo<int>& info) {
                             return info.param == SIGTERM ? "Term" : "Interrupt";
                         });

} // namespace
