#pragma once

#include <QString>

class NVCommandExcecuter;

// What the owner of a remote-operation runner hears from it.
class NVCommandDelegate {
public:
    virtual ~NVCommandDelegate() = default;

    // Synchronous form with progress reporting on: each standard-output chunk as it arrives,
    // and an empty text once the output has ended.
    virtual void updateProgress(const QString& text, NVCommandExcecuter* runner) = 0;
    // Asynchronous form: standard-output and standard-error chunks as they arrive.
    virtual void getOutput(const QString& text) = 0;
    virtual void getError(const QString& text) = 0;
    // Asynchronous form: the child has ended and both of its streams are drained.
    virtual void onTaskCompletion() = 0;
};
