/*
 * Converts quota figures between numbers and their scrambled text and guards the file against
 * impossible ones. Writers test a figure with isStorable() before it is stored; read() tests again
 * with isPossible(), because the file may hold values that never passed that test. figure() and
 * storedFigure() are the two directions of the conversion.
 */
#include "QuotaFile.h"

#include "TraceSink.h"
#include "tessaryExtension.h"

#include <algorithm>
#include <cmath>

namespace {

// A figure refused is named, so that the trace tells which answer or run brought it.
bool isStorable(const QString& path, const QString& key, double megabytes) {
    if (QuotaFile::isPossible(megabytes))
        return true;
    TraceSink::trace(QString("The quota figure %1 = %2 MB cannot be true and is not stored in %3")
                         .arg(key)
                         .arg(megabytes)
                         .arg(path));
    return false;
}

} // namespace

QVariantMap QuotaFile::Figures::details() const {
    return {{kTotalQuotaSize, total}, {kUsedQuotaSize, used}};
}

QuotaFile::QuotaFile(const QString& path, std::chrono::milliseconds lockTimeout) : mFile(path, lockTimeout) {}

double QuotaFile::figure(const QVariant& value) {
    // Numbers take this way, and so does a missing key, whose invalid QVariant converts to 0.
    if (value.typeId() != QMetaType::QString)
        return value.toDouble();
    bool plain = false;
    // Plain text is tried first: "512.5" parses and is used as it stands, and only text that is no
    // number is unscrambled.
    const double number = value.toString().toDouble(&plain);
    return plain ? number : tessaryExtension::decryptedString(value.toString()).toDouble();
}

QString QuotaFile::storedFigure(double megabytes) {
    return tessaryExtension::encryptedString(QString::asprintf("%lf", megabytes));
}

bool QuotaFile::isPossible(double megabytes) {
    // Infinity and NaN fail the first test; both ends of the range, 0 and kLargestFigure, are
    // allowed.
    return std::isfinite(megabytes) && megabytes >= 0 && megabytes <= kLargestFigure;
}

QuotaFile::Figures QuotaFile::read() const {
    const QVariantMap stored = mFile.read();
    Figures figures{figure(stored.value(kTotalQuotaSize)),
                    std::max(0.0, figure(stored.value(kUsedQuotaSize)))};
    for (double* value : {&figures.total, &figures.used})
        if (!isPossible(*value)) {
            TraceSink::trace(QString("The quota file %1 holds a figure that cannot be true (%2 MB): it reads "
                                     "as none until the account is asked again")
                                 .arg(path())
                                 .arg(*value));
            *value = 0;
            figures.damaged = true;
        }
    return figures;
}

// Used space below zero is stored as none; NaN stays what it is, and is refused.
bool QuotaFile::store(std::optional<double> total, double used) const {
    used = used < 0 ? 0 : used;
    // Both figures are tested before the file is touched, so a bad total also keeps a good used
    // figure from being stored.
    if (!isStorable(path(), kUsedQuotaSize, used) || (total && !isStorable(path(), kTotalQuotaSize, *total)))
        return false;
    return mFile.change([&](QVariantMap& stored) {
        if (total)
            stored[kTotalQuotaSize] = storedFigure(*total);
        stored[kUsedQuotaSize] = storedFigure(std::max(0.0, used));
        return true;
    });
}

bool QuotaFile::storeTotalText(const QString& megabytes) const {
    // The number is only tested; what gets stored is the caller's own text, with its own count of
    // decimals.
    if (!isStorable(path(), kTotalQuotaSize, figure(megabytes)))
        return false;
    return mFile.change([&](QVariantMap& stored) {
        stored[kTotalQuotaSize] = tessaryExtension::encryptedString(megabytes);
        return true;
    });
}

bool QuotaFile::addUsed(double megabytes) const {
    // Carries the refusal out of the change, so that a figure turned down is reported as false
    // whatever change() itself answers.
    bool refused = false;
    const bool changed = mFile.change([&](QVariantMap& stored) {
        const double before = std::max(0.0, figure(stored.value(kUsedQuotaSize)));
        // The sum starts from the value read inside the change, and an impossible one counts as 0.
        // With 100 stored, adding -150 gives -50, which is then stored as 0.
        double used = (isPossible(before) ? before : 0) + megabytes;
        used = used < 0 ? 0 : used;
        refused = !isStorable(path(), kUsedQuotaSize, used);
        if (refused)
            return false;
        stored[kUsedQuotaSize] = storedFigure(used);
        return true;
    });
    return changed && !refused;
}
