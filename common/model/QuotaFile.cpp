/*
 * Keeps the total and used quota, in megabytes, in a dictionary file. Figures are written as
 * encrypted text by storedFigure() and read by figure(), which also takes plain numbers. The used
 * figure is held at 0 or above on reading and writing.
 */
#include "QuotaFile.h"

#include "tessaryExtension.h"

#include <algorithm>

QVariantMap QuotaFile::Figures::details() const {
    return {{kTotalQuotaSize, total}, {kUsedQuotaSize, used}};
}

QuotaFile::QuotaFile(const QString& path, std::chrono::milliseconds lockTimeout) : mFile(path, lockTimeout) {}

double QuotaFile::figure(const QVariant& value) {
    if (value.typeId() != QMetaType::QString)
        return value.toDouble();
    bool plain = false;
    const double number = value.toString().toDouble(&plain);
    // Text that is already a number, such as "1024.5", is taken as it stands; other text is
    // decrypted first, and gives 0 if no number results.
    return plain ? number : tessaryExtension::decryptedString(value.toString()).toDouble();
}

QString QuotaFile::storedFigure(double megabytes) {
    // Six decimals are kept: 1.5 is stored as "1.500000" before encryption.
    return tessaryExtension::encryptedString(QString::asprintf("%lf", megabytes));
}

QuotaFile::Figures QuotaFile::read() const {
    const QVariantMap stored = mFile.read();
    return {figure(stored.value(kTotalQuotaSize)), std::max(0.0, figure(stored.value(kUsedQuotaSize)))};
}

bool QuotaFile::store(std::optional<double> total, double used) const {
    return mFile.change([&](QVariantMap& stored) {
        // Without a total, the stored one stays.
        if (total)
            stored[kTotalQuotaSize] = storedFigure(*total);
        stored[kUsedQuotaSize] = storedFigure(std::max(0.0, used));
        return true;
    });
}

bool QuotaFile::storeTotalText(const QString& megabytes) const {
    return mFile.change([&](QVariantMap& stored) {
        stored[kTotalQuotaSize] = tessaryExtension::encryptedString(megabytes);
        return true;
    });
}

bool QuotaFile::addUsed(double megabytes) const {
    return mFile.change([&](QVariantMap& stored) {
        // The stored figure is raised to 0 before adding: -5 plus 10 gives 10, not 5. The second
        // limit catches removals: 3 plus -8 gives 0.
        const double used = std::max(0.0, figure(stored.value(kUsedQuotaSize))) + megabytes;
        stored[kUsedQuotaSize] = storedFigure(std::max(0.0, used));
        return true;
    });
}
