#pragma once

#include "CWUtility.h"
#include "WMCommand.h"
#include "WebVolumes.h"

#include <QString>
#include <QStringList>

#include <optional>

// "dir": one page of the machine's volumes and the user's places ("/"), or of a folder's items,
// for the site's file browser. PARAM 0 is the site's path, PARAMs 1 and 2 the first and last
// index of the page (from 1, both included). A request the agent cannot answer as asked (a range
// that is no numbers or begins before 1, a missing PARAM, a path that leaves its volume, also
// through a symbolic link) gets an empty list. An item that is a symbolic link is listed as the
// link itself (its own size, mode and date, never a folder), so that the site neither sees what
// it leads to nor browses into it.
class WMDirCommand : public WMCommand {
public:
    WMDirCommand(const WMUser& user, const WMGetCGIData& data);

    QString PostXMLData() override;

private:
    struct Range {
        int first = 0;
        int last = 0;
    };

    QString fileList() const;
    QString machineEntries(const Range& range) const;
    QString shortcutEntries(const Range& range) const;
    QString folderEntries(const QString& webPath, const Range& range) const;
    static QString itemEntry(const QString& webPath, const QString& localPath);
    static QString fileEntry(const QString& webPath,
                             const std::optional<CWUtility::FileAttributes>& attributes);

    const WMGetCGIData& mData;
    WebVolumes mVolumes;
};
