#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Where the platform layer's own trace lines go. The platform sits below the logging of the
// model library, so each program routes these lines into its own trace log at start-up; until
// it does, they go to standard error.
//
// A writer that itself traces (the log file cannot be written, the configuration table cannot
// be read) must not call itself again or wait for a lock its caller holds: a trace made
// while a writer runs on the same thread, or inside a ToStandardError scope, goes to
// standard error instead.
class TraceSink {
public:
    using Writer = std::function<void(const QString&)>;

    static void setWriter(Writer writer);
    static void trace(const QString& message);

    // Keeps the lines traced on this thread while it lives, instead of writing them, so that a
    // caller that meets the same failure again and again can say it once: it writes the kept
    // lines itself, or drops them.
    class Held {
    public:
        Held();
        ~Held();
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;

        QStringList lines() const { return mLines; }

    private:
        QStringList mLines;
        QStringList* mOuter;
    };

    // Held by code that writes a log file under its own lock.
    class ToStandardError {
    public:
        ToStandardError();
        ~ToStandardError();
        ToStandardError(const ToStandardError&) = delete;
        ToStandardError& operator=(const ToStandardError&) = delete;
    };
};
