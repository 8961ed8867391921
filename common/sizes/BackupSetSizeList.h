#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>

// A user's backup-set size list and the request flag beside it, shared by the application, the
// daemon's background size calculation and the web-management agent. The list (configuration key
// "BackupsetSizePath" with the user's name) is a property-list dictionary from each path of the
// set to its size as decimal text, "--" for a folder whose size is not known yet. The flag
// ("BackupsetSizeFlagPath") holds a user name (sizes wanted), that name followed by ".progress"
// (being measured) or a single blank (nothing asked).
//
// Every change is made under the list's FileLock on what the file holds at that moment and
// written whole, atomically, mode 0600, so that a writer that dies leaves the old or the new list
// and two programs never lose each other's sizes. The flag asks for sizes only after the list it
// points at was written.
class BackupSetSizeList {
public:
    static inline const QString kUnknown = QStringLiteral("--");

    BackupSetSizeList(const QString& listPath, const QString& flagPath);
    // The configured files of a user; a name that is no plain file name has no list.
    static BackupSetSizeList forUser(const QString& user);
    static QString flagFilePath();
    static QString sizeListPath(const QString& user);

    QString listPath() const { return mListPath; }
    QString flagPath() const { return mFlagPath; }

    // The sizes by path; a value that is no decimal number reads "--". Empty when the list is
    // missing or cannot be read.
    QVariantMap read() const;
    bool hasUnknownSize() const;
    // The sizes the list knows for the paths of the set.
    QMap<QString, quint64> knownSizes(const QStringList& set) const;

    // A measured size put into the list as it is now; nothing when the list is gone.
    bool storeSize(const QString& path, quint64 size) const;
    // Sizes measured by another program, put in for the paths the list still holds, so that the
    // list never keeps an older figure than the one that program shows; true when written.
    bool storeMeasuredSizes(const QMap<QString, quint64>& sizes) const;

    // The list made again for the set: a file gets its size (0 when it cannot be read), a
    // folder keeps the size the list had for it or gets "--" (always "--" when foldersUnknown).
    // Written up to three times with the pause after each failure; the flag asks for the
    // user's sizes only after the list was written.
    struct Result {
        bool written = false;
        quint64 filesTotal = 0;
        QVariantMap sizes;
    };
    Result writeForSet(const QStringList& set, bool foldersUnknown, const QString& user,
                       const std::function<void()>& pauseAfterFailure) const;
    // Writes the text to the flag file, trying three times.
    bool writeFlag(const QString& text) const;

    static bool isFolder(const QString& path);

private:
    QString mListPath;
    QString mFlagPath;
};
