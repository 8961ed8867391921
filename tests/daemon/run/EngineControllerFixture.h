#pragma once

#include "NorvaneDaemonController.h"
#include "RecordingWindows.h"
#include "TempRoot.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

// A controller of the console user with its two engines and recorded windows, the run's
// account "ann" and its session file in a temporary folder: what the tests that feed engine
// output or error text straight into the controller start from.
class EngineControllerFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    NorvaneProcessLib* one() const { return controller->engineOne(); }
    NorvaneProcessLib* two() const { return controller->engineTwo(); }
    // The engine was started on a list of the paths: the run believes its records of them.
    void listFor(NorvaneProcessLib* engine, const QStringList& paths) const;
    // The run's session file as the log writes it out.
    QString sessionText() const;

    TempRoot root;
    std::unique_ptr<NorvaneDaemonController> controller;
    // The controller's windows, which it owns.
    RecordingWindows* windows = nullptr;
};
