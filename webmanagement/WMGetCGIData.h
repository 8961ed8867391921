#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

// One request of the web site, as the get-command reply carried it: the command, its parameters
// in document order, the schedule values and the REQUEST element's attributes.
struct WMGetCGIData {
    QString mCommand;
    QStringList mParameters;
    QMap<QString, QString> mScheduleJob;
    QMap<QString, QString> mRequestDetails;
};
