#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

// The earlier versions the storage keeps of an Orka account's file: each beside the file, named
// "<file>_TSVER<nnn>" (at least three digits), as the account addresses them when one is restored.
// An upload that replaces a file keeps the replaced one as the next version; a test may also place
// versions directly.
class StoredVersions {
public:
    struct Version {
        qint64 number = 0;
        qint64 size = 0;
        QDateTime modified;
    };

    static QString nameOf(const QString& storedFile, qint64 number);
    // The stored file a version's path belongs to; empty when the path names no version.
    static QString storedFileOf(const QString& path);
    // The file's versions, lowest number first.
    static QList<Version> of(const QString& storedFile);
    // Copies the stored file to its next version; false when it could not be kept.
    static bool keep(const QString& storedFile);
};
