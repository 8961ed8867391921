#pragma once

#include <QString>

#include <optional>

// One row of the version-history table. Its owner fills it from a VersionData record and its
// own data; a new row shows empty texts rather than nothing.
class NVVersion {
public:
    QString fileName() const { return mFileName; } // the file's path
    QString LMD() const { return mLMD; }           // the version's modification date
    QString size() const { return mSize; }         // size text for display
    QString version() const { return mVersion; }
    std::optional<qint64> versionID() const { return mVersionID; }
    double SizeinBytes() const { return mSizeinBytes; }

    void setFileName(const QString& value) { mFileName = value; }
    void setLMD(const QString& value) { mLMD = value; }
    void setSize(const QString& value) { mSize = value; }
    void setVersion(const QString& value) { mVersion = value; }
    void setVersionID(std::optional<qint64> value) { mVersionID = value; }
    void SetSizeinBytes(double value) { mSizeinBytes = value; }

private:
    QString mFileName = QStringLiteral("");
    QString mLMD = QStringLiteral("");
    QString mSize = QStringLiteral("");
    QString mVersion = QStringLiteral("");
    std::optional<qint64> mVersionID;
    double mSizeinBytes = 0.0;
};
