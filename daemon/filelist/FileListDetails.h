#pragma once

#include <QString>
#include <QVariant>

// One account user's details plist of the file-list database ("LDBDetailsFilePath"), which the
// application writes at login and the daemon's runs and update runs change key by key. Any thread.
class FileListDetails {
public:
    explicit FileListDetails(const QString& user);

    // One key; invalid when the plist is missing or cannot be read.
    QVariant value(const QString& key) const;
    // Writes the key under the plist's lock, on what the plist holds just then (an invalid value
    // removes the key); nothing is written for a user without a plist.
    void setValue(const QVariant& value, const QString& key) const;

private:
    QString mPath;
};
