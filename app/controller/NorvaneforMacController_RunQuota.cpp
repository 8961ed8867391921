#include "NorvaneforMacController.h"

#include "QuotaFile.h"
#include "TSLogger.h"

#include <QFileInfo>

#include <cmath>

namespace {

// Megabytes kept free: a run never starts into the last of them.
constexpr double kQuotaMarginMb = 10;

} // namespace

// Only brand A's own main accounts have a quota to keep; a total this small was never a real one.
std::optional<double> NorvaneforMacController::totalQuotaToKeep() const {
    if (!isNorvaneApplication() || mSession.mIsBusinessUser || mSession.mIsSubAccount)
        return std::nullopt;
    const QString path = pathForApplicationFile(kUserDetailsPath);
    if (path.isEmpty() || !QFileInfo::exists(path))
        return std::nullopt;
    const double total = QuotaFile(path).read().total;
    if (total <= kQuotaMarginMb) {
        TSLogger::logInteractiveTrace(QString("The total quota of %1 MB is not checked").arg(total));
        return std::nullopt;
    }
    return total;
}

bool NorvaneforMacController::isQuotaExceeded() const {
    const std::optional<double> total = totalQuotaToKeep();
    return total && std::round(*total - mRun.mUsedQuotaSize) <= kQuotaMarginMb;
}

// The storage platform's accounts keep their quota themselves: the transfer tool stops at it.
bool NorvaneforMacController::hasQuotaToKeep() const {
    return !mSession.mIsOrkaUser && totalQuotaToKeep().has_value();
}
