/*
 * Fills a version record one key and value at a time, and resets it between records.
 */
#include "VersionData.h"

#include "tessaryExtension.h"

void VersionData::ClearData() {
    setFileName(QString());
    setLMD(QString());
    setSize(QString());
    setVersion(QString());
    setVersionID(std::nullopt);
    SetSizeinBytes(0.0);
}

// Other keys are ignored; a repeated key overwrites the earlier value.
void VersionData::Data(const QString& value, const QString& key) {
    if (key == QLatin1String("mod_time"))
        setLMD(value);
    else if (key == QLatin1String("ver"))
        setVersion(value);
    else if (key == QLatin1String("size"))
        SetSizeinBytes(tessaryExtension::doubleValue(value));
}
