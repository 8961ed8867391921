#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The site's error texts ("ErrorMessages.plist" in the resources folder): which fragments name
// which error, and whether the request is worth another try. Loaded once at start-up, before
// the worker starts, and never changed after, so both threads read it without a lock.
class ErrorHandler {
public:
    static inline const QString kNothingWaits = QStringLiteral("No service request from webmanager");

    static const ErrorHandler& SharedErrorHandler();
    explicit ErrorHandler(const QString& tablePath);

    // "No service request from webmanager" asks for another try and is no error (false, the
    // number unchanged). Otherwise the first entry whose fragments all occur in the text, without
    // regard to case, gives the number and the retry flag (true); with no match both stay.
    bool LookupErrorMsg(const QString& text, bool* retry, int* errorNumber) const;
    int entryCount() const { return int(mErrorMessageList.size()); }

private:
    struct Entry {
        QStringList fragments;
        int number = 0;
        bool retry = false;
    };
    QList<Entry> mErrorMessageList;
};
