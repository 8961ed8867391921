#pragma once

#include "DictionaryFile.h"

#include <QRect>
#include <QString>
#include <QVariant>

#include <optional>

// The user defaults of the application: the application preference file (configured under
// ApplicationPreferenceFile, in the user's home), which the monitor and the daemon read too, so
// that it is kept in that file rather than in a settings store of the toolkit. Window frames are
// stored as rectangle strings, "{{x, y}, {width, height}}", under one key per window
// ("MainWindowPosition", "BackupWindowPosition", ...).
//
// A change is made under the file's lock on what it holds then; a file that cannot be read reads
// as empty and is never written over.
class UserDefaults {
public:
    static inline const QString kMainWindowPosition = QStringLiteral("MainWindowPosition");
    static inline const QString kBackupWindowPosition = QStringLiteral("BackupWindowPosition");
    static inline const QString kBandwidthTestWindowPosition = QStringLiteral("BandwidthTestWindowPosition");
    static inline const QString kMgSchWindowPosition = QStringLiteral("MgSchWindowPosition");
    // The blank is part of the key.
    static inline const QString kShowSnapshots = QStringLiteral("ShowSnapshotsKey ");

    // The configured file of the running user.
    static QString path();
    explicit UserDefaults(const QString& path);

    QVariant objectForKey(const QString& key) const;
    bool setObject(const QVariant& value, const QString& key) const;
    // The whole domain and whether it could be read, for a window that shows several keys.
    DictionaryFile::Contents load() const { return mFile.load(); }
    // Several keys changed together under the file's lock, on what it holds then.
    bool change(const DictionaryFile::Change& change,
                DictionaryFile::Damaged damaged = DictionaryFile::Damaged::Refuse) const;

    static QString stringFromRect(const QRect& rect);
    // None for a text that is no rectangle string, or one with a coordinate no screen has.
    static std::optional<QRect> rectFromString(const QString& text);
    std::optional<QRect> frameForKey(const QString& key) const;
    bool setFrame(const QRect& frame, const QString& key) const;

private:
    DictionaryFile mFile;
};
