#include "XvfbDisplay.h"

#include "ChildEnd.h"

#include <QByteArray>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

// Xvfb takes a second or two to start on a loaded machine, and much longer under the
// sanitizers' load.
constexpr int startTimeoutMs = 60000;
constexpr int stopTimeoutMs = 10000;

// The display number Xvfb writes to the descriptor once it accepts connections; empty when it
// ends or the time runs out first.
QByteArray readDisplayNumber(int descriptor) {
    QByteArray number;
    pollfd wait{descriptor, POLLIN, 0};
    for (;;) {
        const int ready = ::poll(&wait, 1, startTimeoutMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return QByteArray();
        char buffer[32];
        const ssize_t count = ::read(descriptor, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return QByteArray();
        number.append(buffer, count);
        if (number.contains('\n'))
            return number.trimmed();
    }
}

} // namespace

XvfbDisplay::XvfbDisplay(const QSize& screen) {
    const QByteArray program = QFile::encodeName(QStandardPaths::findExecutable("Xvfb"));
    if (program.isEmpty())
        return;
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return;
    const QByteArray descriptor = QByteArray::number(report[1]);
    const QByteArray screenFormat =
        QByteArray::number(screen.width()) + 'x' + QByteArray::number(screen.height()) + "x24";
    mPid = ::fork();
    if (mPid == 0) {
        ::close(report[0]);
        // The write end must reach Xvfb; everything else of ours stays closed on exec.
        ::fcntl(report[1], F_SETFD, 0);
        const char* const argv[] = {program.constData(),
                                    "-displayfd",
                                    descriptor.constData(),
                                    "-screen",
                                    "0",
                                    screenFormat.constData(),
                                    "-nolisten",
                                    "tcp",
                                    "-noreset",
                                    nullptr};
        ::execv(program.constData(), const_cast<char* const*>(argv));
        ::_exit(127);
    }
    ::close(report[1]);
    if (mPid > 0) {
        const QByteArray number = readDisplayNumber(report[0]);
        if (!number.isEmpty())
            mDisplay = ":" + QString::fromLatin1(number);
        else
            stop();
    }
    ::close(report[0]);
}

XvfbDisplay::~XvfbDisplay() {
    stop();
}

void XvfbDisplay::stop() {
    endChild(mPid, stopTimeoutMs);
}
