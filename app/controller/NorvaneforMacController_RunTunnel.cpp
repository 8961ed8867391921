#include "NorvaneforMacController.h"

#include "SheetRequest.h"
#include "TSLocalizedString.h"

namespace {

const QString kSecureConnectionContext = QStringLiteral("Secure Connection Failed");

} // namespace

// The run's secure connection failed again. Sending the files in clear is the user's choice, never
// the program's: a sheet asks, and the run's retries wait for the answer. Without windows no one
// can answer, and SSL stays on.
void NorvaneforMacController::askToLeaveRunTunnel(const std::function<void(bool leave)>& answer) {
    if (!mWindows) {
        answer(false);
        return;
    }
    mSheets.setHandler(kSecureConnectionContext, [this, answer](int code) {
        const bool leave = code == 0;
        if (leave) {
            leaveRunTunnel();
            turnRunTunnelOff();
        }
        answer(leave);
    });
    SheetRequest request;
    request.context = kSecureConnectionContext;
    request.title = TSLocalizedString(QStringLiteral("Secure connection failed"));
    request.text = TSLocalizedString(
        QStringLiteral("The secure (SSL) connection to the server failed. Continue without SSL? The files of "
                       "this and the next backups would then travel unencrypted. SSL can be switched on "
                       "again in the preferences."));
    request.defaultButton = TSLocalizedString(QStringLiteral("Keep SSL"));
    request.alternateButton = TSLocalizedString(QStringLiteral("Continue Without SSL"));
    request.critical = true;
    mSheets.sheetBegan(request.context);
    mWindows->beginSheet(request);
}
