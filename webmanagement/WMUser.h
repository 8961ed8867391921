#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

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

    // The account of the login-details file: its user name, clear password, folders and the
    // machine name sent to the site. Nothing when the file is missing or damaged, or names no
    // account that can be a folder name.
    static std::optional<WMUser> LoadUserInfo(const QString& userInfoFile);
    // "<name>__MAC" of the stored multiple-computer folder name, else of the computer's name,
    // else of the desktop user's name, each cleaned.
    static QString LoadConfigureMPC(const QString& userName);
    // The name without a last "(n)" word and the characters a web page cannot carry, trimmed;
    // null for a null name.
    static QString getRemoteFolderName(const QString& name);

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
