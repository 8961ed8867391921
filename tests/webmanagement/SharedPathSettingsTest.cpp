#include "PropertyList.h"

#include <QString>
#include <QVariantMap>

#include <gtest/gtest.h>

namespace {

QVariantMap brandTable(const QString& brand) {
    return PropertyList::readDictionary(QStringLiteral(NORVANE_SOURCE_RESOURCES) + "/" + brand +
                                        "/Localizable.plist");
}

// The agent's handlers, the application and the daemon meet in these files: the web site's
// changes reach a scheduled run only when every program of either brand names the same file.
TEST(SharedPathSettings, TheBackupSetTheCheckStatesAndTheSessionLogsLieWhereTheAgentLooks) {
    struct Setting {
        const char* key;
        const char* value;
    };
    const Setting settings[] = {
        {"BackupsetPath", "${DATA}/%@/backupReferenceFile.plist"},
        {"NodeChecklistPath", "${DATA}/%@/tsChecklist.plist"},
        {"SessionLogsFolderPath", "${DATA}/SessionLogs"},
    };
    for (const QString brand : {"norvane", "tessary"}) {
        const QVariantMap table = brandTable(brand);
        ASSERT_FALSE(table.isEmpty()) << brand.toStdString();
        for (const Setting& setting : settings)
            EXPECT_EQ(table.value(setting.key).toString(), setting.value)
                << brand.toStdString() << " " << setting.key;
    }
}

} // namespace
