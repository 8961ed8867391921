#pragma once

#include <QString>

#include <functional>

// Where the platform layer's own trace lines go. The platform sits below the logging of the
// model library, so each program routes these lines into its own trace log at start-up; until
// it does, they go to standard error.
class TraceSink {
public:
    using Writer = std::function<void(const QString&)>;

    static void setWriter(Writer writer);
    static void trace(const QString& message);
};
