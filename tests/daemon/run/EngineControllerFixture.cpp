/*
 * Builds a controller with its two engines for a test and takes it down again. The windows object
 * is handed to the controller, and only a raw pointer to it stays here for the tests to read.
 * Session text is read back from the file the logger has just written.
 */
#include "EngineControllerFixture.h"

#include "DaemonTestApp.h"
#include "HostPaths.h"
#include "TSBackupProgressLogger.h"
#include "tessaryExtension.h"

void EngineControllerFixture::SetUp() {
    daemonTestApp();
    qputenv("NORVANE_CONSOLE_USER", HostPaths::userName().toUtf8());
    controller = std::make_unique<NorvaneDaemonController>();
    auto recording = std::make_unique<RecordingWindows>();
    // The pointer has to be taken before the move, which leaves the unique_ptr empty.
    windows = recording.get();
    controller->setWindows(std::move(recording));
    controller->createEngines();
    controller->gNorvaneUserName = "ann";
    controller->guserName = "ann";
    controller->mSessionFilePath = root.path("session.txt");
}

void EngineControllerFixture::TearDown() {
    controller.reset();
    qunsetenv("NORVANE_CONSOLE_USER");
}

void EngineControllerFixture::listFor(NorvaneProcessLib* engine, const QStringList& paths) const {
    TwoEngineRun& run = controller->runForAccountKind();
    run.output().engineTookList(run.engineNumber(engine), paths.join('\n'));
}

QString EngineControllerFixture::sessionText() const {
    TSBackupProgressLogger::progressLogger().writeSessionLog(std::nullopt, controller->mSessionFilePath,
                                                             true);
    return tessaryExtension::loadStringFromFile(controller->mSessionFilePath);
}
