#pragma once

#include "StandinStorage.h"

#include <QVariantMap>

// Keeps every mail and report the service was asked to send, so that a test can read what went
// out: "<storage>/mail/<n>.plist", numbered from 1 in the order of arrival, each a dictionary
// (see NotificationHandler for its keys). Numbers are taken under a lock on "mail/mail.lock",
// so concurrent posts never share a file.
class MailRecorder {
public:
    // Another folder name keeps another kind of record (shares) apart from the mails.
    explicit MailRecorder(const StandinStorage& storage, const QString& folderName = QStringLiteral("mail"));

    // The path written, empty when the record could not be written.
    QString record(const QVariantMap& mail) const;
    QString folder() const;

private:
    StandinStorage mStorage;
    QString mFolderName;
};
