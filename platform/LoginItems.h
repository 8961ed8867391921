#pragma once

#include <QList>
#include <QString>

#include <optional>

// The user's login items, the programs the desktop starts when the user logs in, kept as XDG
// autostart entries: the ".desktop" files of "<configHome>/autostart". LoginItemRegistry puts
// the programs' interface on top; the monitor adds itself at every start, the preferences and
// the uninstaller add and remove items.
//
// An item is an entry of type Application whose Exec line names a program: an absolute path,
// or a name found on PATH. Entries that are hidden in the XDG sense ("Hidden=true" means
// deleted), of another type, without a usable Exec line, or that cannot be read are no items:
// they are skipped, and nothing here writes into any file it did not write itself.
//
// "Hidden" (start the program without showing its windows) is kept in the entry's own key
// "X-Norvane-Hidden", never in "Hidden", which would delete the entry for the desktop.
class LoginItems {
public:
    struct Item {
        // The absolute, cleaned path of the program the entry starts.
        QString programPath;
        bool hidden = false;
        // The ".desktop" file.
        QString entryPath;
    };

    static QString folder();

    // The items in the order of their file names; none when the folder exists but cannot be
    // read (the reason in error). A missing folder holds no items.
    static std::optional<QList<Item>> list(QString* error = nullptr);

    // Makes the program a login item: the entry "<program's file name>.desktop", written
    // atomically and owner-only. A program that is an item already, under whatever file name,
    // is left as it is, so the item is never there twice. An entry of that file name that is
    // not one of ours (it lacks "X-Norvane-Hidden") is foreign and stays: false. False as well
    // for a path that is not absolute or holds a control character an entry cannot keep.
    static bool add(const QString& programPath, bool hidden, QString* error = nullptr);

    // Deletes the item's entry; false when it could not be deleted.
    static bool remove(const Item& item, QString* error = nullptr);
};
