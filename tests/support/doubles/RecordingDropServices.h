#pragma once

#include "DropServices.h"

#include <QStringList>

// The controller's side of a drop as a test sees it: what was asked, in order, and a switch that
// stands for a job in progress.
class RecordingDropServices : public DropServices {
public:
    bool jobRunning = false;
    QStringList calls;
    QStringList traces;
    QStringList backedUp;
    QStringList restored;
    QString restoredInto;
    DraggedFileSizes::Inputs inputs;

    bool isDropRefused() override { return jobRunning; }
    void setDraggedFilePaths(const QStringList& paths) override {
        calls << QString("setDraggedFilePaths %1").arg(paths.size());
    }
    DraggedFileSizes::Inputs draggedSizeInputs() override { return inputs; }
    void ExecuteBackup(const QStringList& paths) override {
        calls << "ExecuteBackup";
        backedUp = paths;
    }
    void ExecuteRestore(const QStringList& remotePaths, const QString& destination) override {
        calls << "ExecuteRestore";
        restored = remotePaths;
        restoredInto = destination;
    }
    void showPermissionDenied() override { calls << "showPermissionDenied"; }
    void trace(const QString& line) override { traces << line; }
};
