#pragma once

#include "DictionaryFile.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

// One account user's quota file (configured under UserDetailsPath, filled with the user's name):
// the account's total and used space in megabytes, under "TOTALQUOTASIZE" and "USEDQUOTASIZE".
// The daemon's runs and file-list updates and the application's quota refresh write it; the
// programs show it and a run checks it before it sends anything.
//
// Each figure is stored as the scrambled text (see tessaryExtension::encryptedString) of the
// number written with six decimals ("512.500000"). Readers take what older writers left too: a
// plain number, or the plain text of one. Used space below zero reads as none. A file that
// cannot be read gives zeros; a change never writes over it.
//
// A figure no account can have (not a number, infinite, a total below zero, more than
// kLargestFigure) is never stored: the change is refused and traced. One found stored (an older
// version could store it from a lying transfer tool) reads as none and marks the figures damaged,
// so that the next account check asks the service again rather than every run being refused.
class QuotaFile {
public:
    static inline const QString kTotalQuotaSize = QStringLiteral("TOTALQUOTASIZE");
    static inline const QString kUsedQuotaSize = QStringLiteral("USEDQUOTASIZE");

    // Megabytes: 2^53 bytes, the most a double counts exactly, far beyond any account.
    static constexpr double kLargestFigure = 8589934592.0;

    struct Figures {
        double total = 0;
        double used = 0;
        // A stored figure could not be true and was read as none.
        bool damaged = false;
        // {"TOTALQUOTASIZE": total, "USEDQUOTASIZE": used}, the quota details of the programs.
        QVariantMap details() const;
        bool operator==(const Figures&) const = default;
    };

    explicit QuotaFile(const QString& path,
                       std::chrono::milliseconds lockTimeout = DictionaryFile::defaultLockTimeout);

    // A figure as stored or handed over: a number, its plain text or its scrambled text.
    static double figure(const QVariant& value);
    // The stored form of a figure.
    static QString storedFigure(double megabytes);
    // A figure an account can have: a number from 0 to kLargestFigure.
    static bool isPossible(double megabytes);

    QString path() const { return mFile.path(); }
    bool exists() const { return mFile.exists(); }
    Figures read() const;
    // Stores the used space (below zero as none) and, when given, the total; a total not given
    // stays as stored.
    bool store(std::optional<double> total, double used) const;
    // Stores the total as the text given (megabytes, as the login formats it), scrambled, keeping
    // the used space.
    bool storeTotalText(const QString& megabytes) const;
    // Adds to the used space as stored at that moment (megabytes, may be negative).
    bool addUsed(double megabytes) const;

private:
    DictionaryFile mFile;
};
