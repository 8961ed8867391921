/*
 * Reduces a multiple-computer folder name, or the host name when that is empty, to a single path
 * component below the fixed records root.
 */
#include "ComputerRecordsFolder.h"

#include <QSysInfo>

namespace {

const QString kRecordsRoot = QStringLiteral("/backup_restore_logs_do_not_delete/");

} // namespace

QString ComputerRecordsFolder::name(const QString& multipleComputerFolder) {
    QString name = multipleComputerFolder.isEmpty() ? computerName() + "_MAC" : multipleComputerFolder;
    if (name.endsWith(QLatin1String("_MAC")))
        name.chop(4);
    name.replace('/', '_').remove(QChar(0));
    // Tested last because the steps above can empty the name: a bare "_MAC" loses its ending and
    // becomes "Computer".
    if (name.isEmpty() || name == "." || name == "..")
        name = QStringLiteral("Computer");
    return name;
}

QString ComputerRecordsFolder::serverPath(const QString& name) {
    return kRecordsRoot + name;
}

QString ComputerRecordsFolder::computerName() {
    const QString name = QSysInfo::machineHostName();
    return name.isEmpty() ? QStringLiteral("Linux") : name;
}
