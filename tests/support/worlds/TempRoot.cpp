/*
 * Builds the temporary root's folders, copies three of the brand's configuration tables into it
 * and names it through three environment variables, which the destructor removes.
 */
#include "TempRoot.h"

#include <QDir>
#include <QFile>

TempRoot::TempRoot(const QString& brand) {
    QDir().mkpath(resourcesFolder());
    QDir().mkpath(path("bin"));
    for (const char* table : {"Localizable.plist", "Resource.plist", "ErrorMessages.plist"}) {
        const QString copy = resourcesFolder() + "/" + table;
        QFile::copy(QStringLiteral(NORVANE_SOURCE_RESOURCES) + "/" + brand + "/" + table, copy);
        // QFile::copy carries the source's permissions over, so read-only source tables would
        // otherwise give copies that a test cannot change.
        QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
    }
    enter();
}

void TempRoot::enter() const {
    qputenv("NORVANE_ROOT", mDir.path().toUtf8());
    qputenv("NORVANE_RESOURCES", resourcesFolder().toUtf8());
    qputenv("NORVANE_BIN", path("bin").toUtf8());
}

TempRoot::~TempRoot() {
    // Removed, not restored: another root that is still alive has to call enter() again before its
    // paths are looked up.
    qunsetenv("NORVANE_ROOT");
    qunsetenv("NORVANE_RESOURCES");
    qunsetenv("NORVANE_BIN");
}

QString TempRoot::path(const QString& relative) const {
    return relative.isEmpty() ? mDir.path() : mDir.path() + "/" + relative;
}

QString TempRoot::resourcesFolder() const {
    return path("resources");
}

QString TempRoot::localizableTablePath() const {
    return resourcesFolder() + "/Localizable.plist";
}

QString TempRoot::webManagementTablePath() const {
    return resourcesFolder() + "/Resource.plist";
}
