/*
 * Answers with a fixed success document; the user is not used.
 */
#include "WMCommandAlive.h"

WMCommandAlive::WMCommandAlive(const WMUser&, const WMGetCGIData& data) : mData(data) {}

QString WMCommandAlive::PostXMLData() {
    return envelope(mData, QStringLiteral("<SET_MACHINESTATE>SUCCESS</SET_MACHINESTATE>"));
}
