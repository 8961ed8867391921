#pragma once

#include <QString>

// Where one account user's file-list database lives: the folder of his master and journals, the
// master, the copy the update run keeps of it, and his details plist, each found by its
// configuration key. It reads no field of the daemon's controller, so the update run's worker
// uses it as freely as the main thread.
//
// A user name that could leave its folder ("", ".", "..", one holding "/" or NUL) is no user:
// every path of it is empty.
class FileListPaths {
public:
    explicit FileListPaths(const QString& user);

    static bool isSafeUserName(const QString& user);
    // The request file the programs file their requests in.
    static QString requestFilePath();

    bool isValid() const { return !mUser.isEmpty(); }
    QString user() const { return mUser; }
    // The folder of the master and of the journals ("LDBFolder"), standardised.
    QString databaseFolder() const;
    // "<user>.ib" in that folder.
    QString masterPath() const;
    // The folder of the update run's copy of the master ("LDBMergeFolderPath") and the copy.
    QString mergeFolder() const;
    QString mergeCopyPath() const;
    // The details plist ("LDBDetailsFilePath").
    QString detailsPath() const;

private:
    QString filled(const char* key) const;

    QString mUser;
};
