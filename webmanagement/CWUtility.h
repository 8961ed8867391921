#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

#include <sys/types.h>

// The small conversions the command handlers share: the texts the web site reads for a file's
// mode, date and name, and the site's form of an e-mail address list.
class CWUtility {
public:
    // What the site is told of one item.
    struct FileAttributes {
        bool folder = false;
        bool link = false;
        qint64 size = 0;
        mode_t mode = 0;
        QDateTime modified;
    };
    // Read following symbolic links: a link's target.
    static std::optional<FileAttributes> attributesOf(const QString& path);
    // The item itself: a symbolic link is described as the link it is (its own size, mode and
    // date), never as what it leads to, which may lie where the site has no business looking.
    static std::optional<FileAttributes> ownAttributesOf(const QString& path);

    // "40" for a folder, "00" otherwise, then the permission bits as a decimal number: the site
    // reads 0755 as "40493".
    static QString FileMode(const FileAttributes& attributes);
    // A modification date as the site's pages show it, with the zone's offset.
    static QString dateText(const QDateTime& date);
    // A name or path as it travels to the site: percent-escaped UTF-8, which XML takes as it is.
    static QString escaped(const QString& text);
    // A path or name from the site: its percent escapes undone; a null string when they are
    // malformed or do not give UTF-8.
    static QString unescaped(const QString& text);

    // The site separates addresses by ";", the schedules by ","; the site's parts without an
    // "@" are no address and are left out.
    static QString EmailListWebToAppFormate(const QString& addresses);
    static QString EmailListAppToWebFormate(const QString& addresses);
};
