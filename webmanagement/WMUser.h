#pragma once

#include <QString>
#include <QVariantMap>

// The account the agent serves, made once when polling starts and read by the polling and the
// command threads alike: it never changes after it is made, so both may read it without a lock.
class WMUser {
public:
    struct Fields {
        QString userName;
        QString password; // clear text, never written to a trace or a command line
        QString rootUserFolder;
        QString userFolder;
        QString userInfoFile;
        QVariantMap userInfo;
        QString mpcName;
    };

    explicit WMUser(Fields fields);

    const QString& UserName() const { return mFields.userName; }
    const QString& Password() const { return mFields.password; }
    const QString& RootUserFolder() const { return mFields.rootUserFolder; }
    const QString& UserFolder() const { return mFields.userFolder; }
    const QString& UserInfoFile() const { return mFields.userInfoFile; }
    const QVariantMap& UserInfo() const { return mFields.userInfo; }
    const QString& MPCName() const { return mFields.mpcName; }

private:
    const Fields mFields;
};
