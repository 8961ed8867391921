/*
 * Maps the codes of the scheduler state file to text and back, and leaves the file access to
 * StateTextFile. A read goes from load() through code(), which compares with what text() makes for
 * the entries of kCodes, so both directions share one spelling.
 */
#include "SchedulerState.h"

#include "StateTextFile.h"
#include "TSLocalizedString.h"
#include "TraceSink.h"

#include <array>

namespace {

// A code added to the enum must be listed here too, or code() takes its text for unknown and
// read() returns none for it.
constexpr std::array kCodes{SchedulerState::Code::Idle, SchedulerState::Code::ScheduledRunStarted,
                            SchedulerState::Code::ImmediateBackupQueued, SchedulerState::Code::StopRequested,
                            SchedulerState::Code::CutoffReached};

} // namespace

SchedulerState::SchedulerState(const QString& path) : mPath(path) {}

QString SchedulerState::path() {
    return TSLocalizedString(QStringLiteral("SchedulerState"));
}

QString SchedulerState::text(Code code) {
    return QString::number(int(code));
}

std::optional<SchedulerState::Code> SchedulerState::code(const QString& text) {
    const QString trimmed = text.trimmed();
    // Compared as text, not as a number: " 3 " gives StopRequested, while "03" and "4" give none.
    for (const Code code : kCodes)
        if (trimmed == SchedulerState::text(code))
            return code;
    return std::nullopt;
}

std::optional<SchedulerState::Code> SchedulerState::read() const {
    const StateTextFile::Contents contents = StateTextFile::load(mPath);
    if (contents.status != StateTextFile::Status::Read)
        return std::nullopt;
    const std::optional<Code> stored = code(contents.text);
    // A missing or unreadable file has returned above, so this trace is for text that was read but
    // matches no code.
    if (!stored)
        TraceSink::trace("The scheduler state file holds no known code; nothing is asked: " + mPath);
    return stored;
}

bool SchedulerState::write(Code code, QString* error) const {
    return StateTextFile::write(mPath, text(code), error);
}
