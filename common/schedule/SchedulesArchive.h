#pragma once

#include "LockAttempt.h"
#include "NorvaneScheduleItem.h"

#include <QList>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>

// The Schedules archive: every scheduled job of the user, a keyed archive whose object under
// the key "Schedules" is an array of NorvaneScheduleItem objects, at the path configured under
// SchedulerSettingsFile. All five programs read it; the scheduler windows of the monitor and
// the application, the web-management agent and the daemon change it.
//
// Readers get NorvaneScheduleItem objects only. An older TSScheduleItem record is converted
// on the way in with every field kept, so the schedule code handles one type, and the next
// write stores it as a current record. Elements of any other kind are left out, with a trace
// line. A missing archive reads as empty; a damaged one too, with a trace line. The archive is
// read on every schedule check, so what one state of the file has to say (damage, elements left
// out) is said once, and again only when the file changes.
//
// An archive that exists but cannot be read still holds the user's jobs: update() refuses to
// change it, and write(), which replaces the whole list, first sets it aside as
// "<file>.damaged" (see AtomicFile). Neither ever writes over it.
//
// The archive is written atomically (a reader sees the old or the new file, never a part)
// with mode 0600, never through a symbolic link. Writes take the advisory lock on "<file>.lock"; a change
// that depends on what is stored goes through update(), which keeps the lock from the re-read to the write,
// so two programs changing the archive at once both keep their change.
class SchedulesArchive {
public:
    // A change of the stored list; returns false to leave the archive as it is.
    using Change = std::function<bool(QList<NorvaneScheduleItem>& items)>;

    static constexpr std::chrono::milliseconds defaultLockTimeout{5000};

    // The configured path (SchedulerSettingsFile); empty when the configuration does not give
    // an absolute path, and then nothing is read or written.
    static QString path();

    static QList<NorvaneScheduleItem> read();
    // The stored list, or none when an archive is there that cannot be read: for an answer that
    // must not say "no jobs" when the jobs could not be read.
    static std::optional<QList<NorvaneScheduleItem>> readIntact();
    // Replaces the stored list. False (with the reason) when the lock is not had within the
    // timeout, the stop flag was raised, the file could not be written, or an archive that
    // could not be read could not be set aside.
    static bool write(const QList<NorvaneScheduleItem>& items, QString* error = nullptr,
                      std::chrono::milliseconds lockTimeout = defaultLockTimeout,
                      const std::atomic_bool* stop = nullptr);
    // Under the lock: reads the archive, applies the change and writes the result when the
    // change returns true. False, without calling the change, when the archive exists but
    // cannot be read. The change must not call write() or update() (the lock is not
    // re-entrant); such a call fails at once.
    static bool update(const Change& change, QString* error = nullptr,
                       std::chrono::milliseconds lockTimeout = defaultLockTimeout,
                       const std::atomic_bool* stop = nullptr);
    // update() without waiting for the lock: Busy while another holder keeps it.
    static LockAttempt tryUpdate(const Change& change, QString* error = nullptr);
};
