/*
 * Gives typed access to a dictionary of login texts kept in one file. read() hands out a snapshot
 * whose getters go through text(), with the password getters unscrambling what they find; the
 * setters alter only that snapshot. To change the file, a caller passes update() a function that
 * edits a copy of the stored values, and its answer decides whether the copy replaces them.
 */
#include "LoginDetails.h"

#include "tessaryExtension.h"

QString LoginDetails::Details::text(const QString& key) const {
    // A missing key yields an invalid QVariant and so an empty string; callers cannot tell it from
    // a stored empty text.
    return mValues.value(key).toString();
}

QString LoginDetails::Details::norvaneUsername() const {
    return text(kNorvaneUsername);
}

QString LoginDetails::Details::norvanePassword() const {
    return tessaryExtension::decryptedString(text(kNorvanePassword));
}

QString LoginDetails::Details::norvaneQuota() const {
    return text(kNorvaneQuota);
}

QString LoginDetails::Details::username() const {
    return text(kUsername);
}

QString LoginDetails::Details::password() const {
    return tessaryExtension::decryptedString(text(kPassword));
}

QString LoginDetails::Details::tessaryUserName() const {
    return text(kTessaryUserName);
}

QString LoginDetails::Details::userAtServer() const {
    return text(kUserAtServer);
}

QString LoginDetails::Details::serverName() const {
    return text(kServerName);
}

QString LoginDetails::Details::quotaServerName() const {
    return text(kQuotaServerName);
}

QString LoginDetails::Details::accountUser(bool brandA) const {
    return brandA ? norvaneUsername() : username();
}

QString LoginDetails::Details::entry(const QString& name) const {
    return text(name);
}

void LoginDetails::Details::setUserAtServer(const QString& value) {
    mValues[kUserAtServer] = value;
}

void LoginDetails::Details::setServerName(const QString& value) {
    mValues[kServerName] = value;
}

void LoginDetails::Details::setQuotaServerName(const QString& value) {
    mValues[kQuotaServerName] = value;
}

void LoginDetails::Details::setEntry(const QString& name, const QString& value) {
    mValues[name] = value;
}

LoginDetails::LoginDetails(const QString& path) : mFile(path) {}

LoginDetails::Details LoginDetails::read() const {
    return Details(mFile.read());
}

bool LoginDetails::update(const Change& change, QString* error) const {
    return mFile.change(
        [&change](QVariantMap& stored) {
            // The change edits a copy, so setters that ran before it returned false leave no trace
            // in stored.
            Details details(stored);
            if (!change(details))
                return false;
            // The whole dictionary goes back, which keeps host and user entries the change never
            // touched.
            stored = details.values();
            return true;
        },
        DictionaryFile::Damaged::Refuse, error);
}
