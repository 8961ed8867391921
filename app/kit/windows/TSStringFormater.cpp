/*
 * Cuts a value to its leading characters; a shorter one comes back whole.
 */
#include "TSStringFormater.h"

QString TSStringFormater::stringForObjectValue(const QString& value) {
    return value.left(kShownCharacters);
}
