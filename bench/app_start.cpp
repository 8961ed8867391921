// From the start of the application program to its login window on the screen, next to a bare
// Qt program that shows one empty dialog, started the same way in the same run. Both save what
// their window shows at its first showing, which is when the time stops.
//
//   bench_app_start [rounds]      (default 10)

#include "BestTime.h"
#include "RatioLine.h"
#include "Stopwatch.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char* const kBareDialog = "--bare-dialog";

// The reference side: a dialog that saves itself at its first showing, as the application's
// windows do with NORVANE_SHOT_FOLDER.
int showBareDialog(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QDialog dialog;
    dialog.resize(420, 220);
    dialog.show();
    QTimer::singleShot(0, &dialog, [&dialog] {
        const QString folder = qEnvironmentVariable("NORVANE_SHOT_FOLDER");
        QDir().mkpath(folder);
        dialog.grab().save(QDir(folder).filePath("login-window.png"));
    });
    return application.exec();
}

// Seconds from the start until the window's picture is there; none when it never came.
std::optional<double> secondsToWindow(const QString& program, const QStringList& arguments,
                                      const QProcessEnvironment& environment, const QString& shots) {
    QDir(shots).removeRecursively();
    QProcess process;
    process.setProcessEnvironment(environment);
    const Stopwatch watch;
    process.start(program, arguments);
    const QString picture = QDir(shots).filePath("login-window.png");
    while (!QFileInfo(picture).exists() && watch.seconds() < 30)
        QThread::usleep(500);
    const double seconds = watch.seconds();
    process.kill();
    process.waitForFinished();
    if (!QFileInfo(picture).exists())
        return std::nullopt;
    return seconds;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc > 1 && std::strcmp(argv[1], kBareDialog) == 0)
        return showBareDialog(argc, argv);
    QCoreApplication application(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    QTemporaryDir root;
    QDir().mkpath(root.filePath("resources"));
    QFile::copy(QStringLiteral(NORVANE_SOURCE_RESOURCES) + "/norvane/Localizable.plist",
                root.filePath("resources/Localizable.plist"));
    const QString shots = root.filePath("shots");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("NORVANE_ROOT", root.filePath("root"));
    environment.insert("NORVANE_RESOURCES", root.filePath("resources"));
    environment.insert("NORVANE_SHOT_FOLDER", shots);
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    // No session bus: neither side may meet a running application of the user.
    environment.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + root.filePath("no-bus"));
    BestTime ours;
    BestTime theirs;
    for (int round = 0; round < rounds; ++round) {
        if (const auto seconds = secondsToWindow(NORVANE_APP_PROGRAM, {}, environment, shots))
            ours.add(*seconds);
        if (const auto seconds =
                secondsToWindow(QCoreApplication::applicationFilePath(), {kBareDialog}, environment, shots))
            theirs.add(*seconds);
    }
    if (!ours.known() || !theirs.known()) {
        RatioLine::printMissingSide("bench_app_start");
        return 1;
    }
    std::printf("start to login window, best of %d: %.1f ms; bare dialog %.1f ms\n", rounds,
                ours.seconds() * 1000, theirs.seconds() * 1000);
    RatioLine("bare dialog").ratio(ours.seconds(), theirs.seconds(), "elapsed").goal(2.0).print();
    return 0;
}
