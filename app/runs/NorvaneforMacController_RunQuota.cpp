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
bool NorvaneforMacController::isQuotaExceeded() const {
    if (!isNorvaneApplication() || mSession.mIsBusinessUser || mSession.mIsSubAccount)
        return false;
    const QString path = pathForApplicationFile(kUserDetailsPath);
    if (path.isEmpty() || !QFileInfo::exists(path))
        return false;
    const double total = QuotaFile(path).read().total;
    if (total <= kQuotaMarginMb) {
        TSLogger::logInteractiveTrace(QString("The total quota of %1 MB is not checked").arg(total));
        return false;
    }
    return std::round(total - mRun.mUsedQuotaSize) <= kQuotaMarginMb;
}
