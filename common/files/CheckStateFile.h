#pragma once

#include <QString>
#include <QVariantMap>

// The check-state file of an account's backup-set tree: a property-list dictionary from a path of
// the tree to "1" (selected), "0" (not selected) or "-1" (something inside it is selected). The
// application writes it with the backup-set reference file, the web-management agent after a
// remote change; the application reads it back when it reloads the set.
class CheckStateFile {
public:
    static inline const QString kSelected = QStringLiteral("1");
    static inline const QString kNotSelected = QStringLiteral("0");
    static inline const QString kPartlySelected = QStringLiteral("-1");

    explicit CheckStateFile(const QString& path) : mPath(path) {}

    QString path() const { return mPath; }
    // The states by path; a value that is none of the three reads "0". Empty when the file is
    // missing or unreadable.
    QVariantMap read() const;
    bool write(const QVariantMap& states, QString* error = nullptr) const;

    // The state as stored, "0" for anything else.
    static QString stateOf(const QVariant& value);

private:
    QString mPath;
};
