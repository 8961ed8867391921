/*
 * Gives one storage user's scheduled jobs the login's password within a single archive update, and
 * reports whether a job was changed.
 */
#include "SchedulePasswords.h"

#include "SchedulesArchive.h"
#include "tessaryExtension.h"

bool SchedulePasswords::update(const QString& storageUser, const QString& password) {
    bool changed = false;
    SchedulesArchive::update([&](QList<NorvaneScheduleItem>& items) {
        for (NorvaneScheduleItem& item : items) {
            // The decrypted texts are compared, so jobs that already have this password are left
            // alone and cause no change.
            if (item.username() != storageUser ||
                tessaryExtension::decryptedString(item.password()) == password)
                continue;
            item.setPassword(tessaryExtension::encryptedString(password));
            changed = true;
        }
        return changed;
    });
    return changed;
}
