/*
 * Polls every 50 ms until the hold file is gone, reading the cancel file before each wait; an
 * account that names no hold passes at once.
 */
#include "DownloadHold.h"

#include "ControlFiles.h"
#include "StopSignal.h"

#include <QFileInfo>

bool DownloadHold::waitUntilLetGo(const StandinAccount& account, const QString& cancelFile) {
    const QString hold = account.values().value(QStringLiteral("downloadHold")).toString();
    const ControlFiles control(cancelFile, QString());
    while (!hold.isEmpty() && QFileInfo::exists(hold)) {
        if (control.cancelRequested() || !StopSignal::waitFor(50))
            return false;
    }
    return true;
}
