#pragma once

#include "NVCommandDelegate.h"

#include <QFile>
#include <QString>

// Keeps the delete tool's standard output in a file of the user's own (0600) as it arrives, each
// chunk appended and handed to the system at once, so that what the tool had reported deleted
// survives the application being killed while the tool runs. It hears the synchronous runner of
// the delete's worker, on that thread; a file it cannot open is traced, and the delete runs on
// without it.
class DeleteOutputSaver : public NVCommandDelegate {
public:
    explicit DeleteOutputSaver(const QString& path);

    void updateProgress(const QString& text, NVCommandExcecuter* runner) override;
    // The delete runs the tool synchronously only; the asynchronous form says nothing here.
    void getOutput(const QString&) override {}
    void getError(const QString&) override {}
    void onTaskCompletion() override {}

private:
    QFile mFile;
};
