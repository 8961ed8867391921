#pragma once

#include <QString>

// The account folder that holds this computer's records (its machine details and session
// records): the multiple-computer folder name, else a name made from the computer's name, without
// the "_MAC" ending either has.
class ComputerRecordsFolder {
public:
    // The folder's name; a name that could leave its folder is made harmless.
    static QString name(const QString& multipleComputerFolder);
    // The folder on the account, below the records' root.
    static QString serverPath(const QString& name);
    // The computer's host name; "Linux" without one.
    static QString computerName();
};
