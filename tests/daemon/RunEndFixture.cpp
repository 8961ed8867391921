/*
 * Puts a controller into the middle of a scheduled run, with a shell script in the place of the
 * transfer tool. The test steers the script by marker files in the tool folder, and the script
 * leaves a record of each start there for toolStarts() to read. The constructor installs the
 * script before it builds the controller; prepareRun() then writes the lists and sets the flags of
 * a run under way. The destructor's order matters, since a tool process, a record upload and
 * buffered trace lines can all outlast the controller.
 */
#include "RunEndFixture.h"

#include "EventWait.h"

#include "DaemonTestApp.h"
#include "HostPaths.h"
#include "NorvaneProcessLib.h"
#include "OnlineLogController.h"
#include "TSBackupProgressLogger.h"
#include "TSLocalizedString.h"
#include "tessaryExtension.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <algorithm>

namespace {

// The tool's script: it records its start under <tool folder>/starts (the arguments file last,
// so that a start is seen only once it is recorded whole) and then follows the files the test
// left in the tool folder.
const char* kToolScript = R"script(#!/bin/sh
dir='%1'
start="$dir/starts/$(date +%s%N)-$$"
printf '%s\n' "$@" > "$start.partial"
printf '%s' "${RSYNC_PASSWORD+RSYNC_PASSWORD=$RSYNC_PASSWORD}${ORKA_PASSWORD+ORKA_PASSWORD=$ORKA_PASSWORD}" > "$start.password"
for argument in "$@"; do
    case "$argument" in
        --errlog-from=*) errors="${argument#--errlog-from=}" ;;
        --files-from=*) list="${argument#--files-from=}" ;;
    esac
done
[ -n "$list" ] && [ -f "$list" ] && cp "$list" "$start.list"
# The start is seen once all of it is recorded.
mv "$start.partial" "$start.args"
[ -f "$dir/errors" ] && [ -n "$errors" ] && cp "$dir/errors" "$errors"
while [ -n "$list" ] && [ -f "$dir/hold-$(basename "$list")" ]; do sleep 0.05; done
# Keeps running while the test lasts (the fixture removes the file at its end), 30 s at most.
if [ -f "$dir/keep-running" ]; then
    ticks=0
    while [ -f "$dir/keep-running" ] && [ $ticks -lt 600 ]; do sleep 0.05; ticks=$((ticks + 1)); done
    exit 0
fi
while [ -f "$dir/hold" ] && [ ! -f "$dir/release" ]; do sleep 0.05; done
exit 0
)script";

// Shared by script and test: the starts subfolder holds the records, and the files beside it are
// the markers that steer the script.
QString toolFolder(const TempRoot& root) {
    return root.path("tool");
}

} // namespace

// Members are built before the fixture's constructor body, where the controller is made, so the
// variable is set by then.
RunEndFixture::ConsoleUser::ConsoleUser() {
    qputenv("NORVANE_CONSOLE_USER", HostPaths::userName().toUtf8());
}

RunEndFixture::ConsoleUser::~ConsoleUser() {
    qunsetenv("NORVANE_CONSOLE_USER");
}

RunEndFixture::RunEndFixture() : app(daemonTestApp()) {
    // The script writes into this folder without creating it, so it has to exist before the first
    // start.
    QDir().mkpath(toolFolder(root) + "/starts");
    const QString tool = TSLocalizedString("SchedulerExecuterPath");
    // arg() replaces the one %1 with the tool folder. The script's other percent signs, as in %s
    // and %N, have no digit after them and stay as they are.
    tessaryExtension::saveToFile(QString::fromLatin1(kToolScript).arg(toolFolder(root)), tool);
    QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    controller = std::make_unique<NorvaneDaemonController>();
    auto recording = std::make_unique<RecordingWindows>();
    // Taken before the move, after which the controller owns the windows; the pointer is good only
    // as long as the controller lives.
    windows = recording.get();
    controller->setWindows(std::move(recording));
    NorvaneDaemonController& run = *controller;
    run.createEngines();
    run.gNorvaneUserName = run.guserName = "alice";
    run.gServerName = "storage.example";
    // The dollar signs and the umlaut make a password that a shell expanded or that was wrongly
    // encoded differ from this one in the tool's record.
    run.gPasswordString = "pa$$ wörd";
    run.mSessionFilePath = root.path("session.log");
    run.mTessaryExecutorPath = tool;
    // Shrinks the run's waits to a thousandth, so three seconds become three milliseconds.
    run.mRunWaitScale = 0.001;
    NorvaneScheduleItem item;
    item.setNorvaneUserName("alice");
    item.setUsername("alice");
    item.setScheduleTime(QDateTime(QDate(2026, 3, 10), QTime(9, 0)));
    run.gCurrentSchedule = item;
    run.resetRunEndState();
}

RunEndFixture::~RunEndFixture() {
    // Destroyed by hand and not with the members, so that no controller is left to start anything
    // during the steps below.
    controller.reset();
    // The run's record may be on its way through a tool that was told to keep running.
    QFile::remove(toolFolder(root) + "/keep-running");
    // A run's end may have started the upload of its record; it reads the configuration tables,
    // which must outlive it.
    OnlineLogController::SharedOnlineLogController().waitForUploads();
    // Lines still buffered belong to this test's trace file, not to the next test's.
    TSBackupProgressLogger::progressLogger().logDaemonTrace(QString(""), true);
}

// Hands out at most one list per engine. With lists = 3, the files 0, 1 and 2 are written,
// mBackupsetCountOnTheFly becomes 1, the index of the last list handed out, and lists 0 and 1 go
// to engines 1 and 2. With lists = 0 that index is -1 and neither engine gets a list.
void RunEndFixture::prepareRun(int lists, bool writerDone) {
    NorvaneDaemonController& run = *controller;
    run.mIsRunning = run.mIsBackupRunning = run.mISScheduleBackup = true;
    for (int number = 0; number < lists; ++number)
        writeList(number, {QString("/home/alice/file%1").arg(number)});
    run.mRun.mBackupsetFileCount = lists;
    run.mRun.mBackupsetCountOnTheFly = std::min(lists, 2) - 1;
    run.mRun.mFilesEnumerationDone = writerDone;
    for (int number = 0; number < std::min(lists, 2); ++number)
        run.setSourceFileContents(run.scheduleBackupListPath(number), number + 1);
    // The state of a run under way, so that a test can see the run's end put it back to 0.
    run.writeSchedulerState("1");
}

QString RunEndFixture::writeList(int number, const QStringList& paths) {
    const QString path = controller->scheduleBackupListPath(number);
    QDir().mkpath(QFileInfo(path).path());
    tessaryExtension::saveToFile(paths.join('\n'), path);
    return path;
}

// Any number other than 1 is taken as engine two.
QString RunEndFixture::sourceList(int engine) const {
    return controller->pathForApplicationFile(engine == 1 ? 10 : 11);
}

// The script copies this text to the path in its --errlog-from argument, at every start while the
// file is there; a start without that argument leaves it alone.
void RunEndFixture::toolWritesErrors(const QString& text) {
    tessaryExtension::saveToFile(text, toolFolder(root) + "/errors");
}

// The script looks at this marker before the hold marker, so with both present releaseTool() does
// not end it.
void RunEndFixture::toolKeepsRunning() {
    tessaryExtension::saveToFile("1", toolFolder(root) + "/keep-running");
}

// releaseTool() adds a second file and leaves this one in place, so once released, later starts
// run through without waiting too.
void RunEndFixture::toolWaitsForRelease() {
    tessaryExtension::saveToFile("1", toolFolder(root) + "/hold");
}

void RunEndFixture::releaseTool() {
    tessaryExtension::saveToFile("1", toolFolder(root) + "/release");
}

// The script looks for "hold-" followed by the base name of its --files-from argument, so the
// marker carries just the file name, and starts on other lists are not held.
void RunEndFixture::holdToolOn(const QString& list) {
    tessaryExtension::saveToFile("1", toolFolder(root) + "/hold-" + QFileInfo(list).fileName());
}

void RunEndFixture::letToolGoOn(const QString& list) {
    QFile::remove(toolFolder(root) + "/hold-" + QFileInfo(list).fileName());
}

// File names begin with the start time in nanoseconds, so sorting by name gives the order of the
// starts. Looking for .args files skips a start that is still being recorded, because the script
// renames that file into place last.
QList<RunEndFixture::ToolStart> RunEndFixture::toolStarts() const {
    const QDir starts(toolFolder(root) + "/starts");
    QList<ToolStart> found;
    for (const QString& name : starts.entryList({"*.args"}, QDir::Files, QDir::Name)) {
        // Cuts the five characters of ".args", which leaves the stem shared by the start's three
        // files.
        const QString stem = starts.filePath(name.chopped(5));
        ToolStart start;
        start.arguments =
            tessaryExtension::loadStringFromFile(stem + ".args").split('\n', Qt::SkipEmptyParts);
        start.password = tessaryExtension::loadStringFromFile(stem + ".password");
        start.list = tessaryExtension::loadStringFromFile(stem + ".list");
        // The upload of the run's record goes through the same tool and is told apart by this
        // folder name in its arguments.
        const bool recordUpload =
            std::any_of(start.arguments.begin(), start.arguments.end(), [](const QString& a) {
                return a.contains(QLatin1String("backup_restore_logs_do_not_delete"));
            });
        if (!recordUpload)
            found << start;
    }
    return found;
}

bool RunEndFixture::runEventsUntil(const std::function<bool()>& done, int timeoutMs) {
    return EventWait::until(done, timeoutMs);
}

void RunEndFixture::runEventsFor(int milliseconds) {
    EventWait::forMilliseconds(milliseconds);
}

QString RunEndFixture::sessionFile() const {
    return tessaryExtension::loadStringFromFile(controller->mSessionFilePath);
}

QString RunEndFixture::daemonSessionLog() {
    return tessaryExtension::loadStringFromFile(TSLocalizedString("ScheduledBackupLog"));
}

QString RunEndFixture::daemonTrace() {
    return EventWait::daemonTrace();
}

QString RunEndFixture::schedulerState() const {
    return controller->readSchedulerState();
}

// False also while the controller has no such engine.
bool RunEndFixture::engineRuns(int engine) const {
    const NorvaneProcessLib* wrapper = engine == 1 ? controller->engineOne() : controller->engineTwo();
    return wrapper && wrapper->isRunning();
}

// Overlapping matches count as well: "aa" occurs twice in "aaa".
int occurrences(const QString& text, const QString& part) {
    return static_cast<int>(text.count(part));
}

// Empty without an attempt when the program is not installed, so that the caller can skip its
// test.
QString RunEndFixture::startDaemonTunnel() {
    if (QStandardPaths::findExecutable("stunnel4").isEmpty())
        return QString();
    controller->mIsUseSSL = true;
    controller->launchStunnel();
    controller->waitForTunnelStart();
    return controller->tunnelPort();
}
