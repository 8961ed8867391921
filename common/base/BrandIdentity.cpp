/*
 * Tells the brand by one case-sensitive comparison; any other name gives false.
 */
#include "BrandIdentity.h"

#include "TSLocalizedString.h"

bool BrandIdentity::isNorvaneApplication() {
    return TSLocalizedString(QStringLiteral("ApplicationName")) == QLatin1String("Norvane for Linux");
}
