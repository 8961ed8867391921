/*
 * Loads the error table into memory and searches it in file order, so where several entries match
 * a text, the earlier one wins.
 */
#include "ErrorHandler.h"

#include "HostPaths.h"
#include "PropertyList.h"

#include <QVariantList>

const ErrorHandler& ErrorHandler::SharedErrorHandler() {
    static const ErrorHandler shared(HostPaths::resourcesFolder() + "/ErrorMessages.plist");
    return shared;
}

// Numbers may be stored as integers or as their text.
ErrorHandler::ErrorHandler(const QString& tablePath) {
    // Text that is no number becomes 0, which callers take as no error. A retry value of 1 or "1"
    // counts as true, but a boolean true reads as "true" and gives false.
    for (const QVariant& item : PropertyList::read(tablePath).toList()) {
        const QVariantMap values = item.toMap();
        Entry entry;
        for (const QVariant& fragment : values.value("ERROR MESSAGE").toList())
            entry.fragments << fragment.toString();
        entry.number = values.value("ERROR NUMBER").toString().toInt();
        entry.retry = values.value("RETRY STATE").toString().toInt() == 1;
        mErrorMessageList << entry;
    }
}

bool ErrorHandler::LookupErrorMsg(const QString& text, bool* retry, int* errorNumber) const {
    if (text.contains(kNothingWaits, Qt::CaseInsensitive)) {
        *retry = true;
        return false;
    }
    for (const Entry& entry : mErrorMessageList) {
        // An entry without fragments matches every text that reaches it and hides the entries
        // after it.
        const bool matches =
            std::all_of(entry.fragments.cbegin(), entry.fragments.cend(),
                        [&](const QString& f) { return text.contains(f, Qt::CaseInsensitive); });
        if (matches) {
            *errorNumber = entry.number;
            *retry = entry.retry;
            return true;
        }
    }
    return false;
}
