#include "NorvaneforMacController.h"

#include "DictionaryFile.h"

// The daemon keeps the account's file-list database and writes its details file when it starts
// one; the application reads and changes the details file, never the database.
bool NorvaneforMacController::shouldUseLDB() const {
    const QString path = pathForApplicationFile(kLDBDetailsFilePath);
    return !path.isEmpty() && DictionaryFile(path).exists();
}

QVariant NorvaneforMacController::ldbDetailForKey(const QString& key) const {
    const QString path = pathForApplicationFile(kLDBDetailsFilePath);
    return path.isEmpty() ? QVariant() : DictionaryFile(path).read().value(key);
}

// The daemon's runs change the same file: the value is set under its lock on what it holds then.
void NorvaneforMacController::setLDBDetail(const QVariant& value, const QString& key) {
    const QString path = writablePathForApplicationFile(kLDBDetailsFilePath);
    if (path.isEmpty() || !DictionaryFile(path).exists())
        return;
    DictionaryFile(path).change([&](QVariantMap& values) {
        values.insert(key, value);
        return true;
    });
}

// The daemon stores the used quota it sums from its database at the end of each update run (a
// "quta" request starts one); the window shows what is stored.
void NorvaneforMacController::updateQuotaDetailsFromLDB() {
    reloadQuotaDetails();
}
