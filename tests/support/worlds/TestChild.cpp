#include "TestChild.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <vector>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

TestChild::TestChild(const QString& program, const QStringList& arguments, std::optional<uid_t> runAs) {
    const QByteArray path = QFile::encodeName(program);
    std::vector<QByteArray> texts;
    for (const QString& argument : arguments)
        texts.push_back(argument.toUtf8());
    std::vector<char*> argv;
    for (QByteArray& text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return;
    mPid = ::fork();
    if (mPid == 0) {
        ::close(report[0]);
        if (!runAs || (::setgroups(0, nullptr) == 0 && ::setgid(*runAs) == 0 && ::setuid(*runAs) == 0)) {
            // A program the test has just copied may still be open for writing in a child that
            // another thread forked meanwhile, until that child execs; the kernel then refuses
            // with ETXTBSY for a moment.
            for (int attempt = 0; attempt < 200; ++attempt) {
                ::execv(path.constData(), argv.data());
                if (errno != ETXTBSY)
                    break;
                const timespec pause{0, 10'000'000};
                ::nanosleep(&pause, nullptr);
            }
        }
        const int error = errno;
        [[maybe_unused]] const ssize_t written = ::write(report[1], &error, sizeof error);
        ::_exit(127);
    }
    ::close(report[1]);
    int error = 0;
    ssize_t count;
    do
        count = ::read(report[0], &error, sizeof error);
    while (count < 0 && errno == EINTR);
    ::close(report[0]);
    if (count > 0) {
        mStartError = error;
        waitForEnd();
    }
}

TestChild::~TestChild() {
    if (isRunning()) {
        ::kill(mPid, SIGKILL);
        waitForEnd();
    }
}

bool TestChild::isRunning() {
    if (mPid <= 0 || mStatus)
        return false;
    int status = 0;
    if (::waitpid(mPid, &status, WNOHANG) == mPid)
        mStatus = status;
    return !mStatus;
}

std::optional<int> TestChild::waitForEnd() {
    for (int i = 0; i < 500 && isRunning(); ++i)
        ::usleep(10000);
    return mStatus;
}

std::optional<int> TestChild::stop() {
    if (isRunning())
        ::kill(mPid, SIGTERM);
    return waitForEnd();
}

bool endedBy(const std::optional<int>& status, int signal) {
    return status && WIFSIGNALED(*status) && WTERMSIG(*status) == signal;
}

bool processRuns(qint64 pid) {
    QFile status(QString("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("State:"))
            return !line.contains("Z (zombie)") && !line.contains("X (dead)");
    return false;
}

// A copy of the sleep program under the temporary root, so that its name is ours alone.
QString installSleeper(const TempRoot& root, const QString& relative) {
    const QString path = root.path(relative);
    QDir().mkpath(QFileInfo(path).path());
    QFile::copy("/bin/sleep", path);
    ::chmod(QFile::encodeName(path).constData(), 0755);
    return path;
}

// Names no other test process uses at the same time, even in their first 15 bytes.
QString uniqueName(const QString& stem) {
    return "nv" + QString::number(::getpid()) + stem;
}
