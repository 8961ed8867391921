#pragma once

#include <QString>
#include <QUrl>
#include <QVariantList>

#include <optional>

// The user's login items as the programs see them: each a dictionary of "URL" (the file URL of
// the program started at login) and "Hidden" (start it without its windows), at 0-based
// indices. The monitor adds itself at every start, the preferences add and remove the
// application, the uninstaller removes both. The items live in the desktop's autostart folder
// (LoginItems).
//
// Adding is idempotent: a program that is an item already stays one item, so the monitor's
// add at every start never makes it start twice at login. A path is an item when the item's
// program is that path once "." and ".." and double slashes are taken out.
class LoginItemRegistry {
public:
    // The items in their order; none when they cannot be read.
    static std::optional<QVariantList> allLoginItems();

    // True when the program is an item afterwards. A URL that is no local file is refused.
    static bool addLoginItemWithURL(const QUrl& url, bool hideIt);
    static bool addLoginItemWithPath(const QString& path, bool hideIt);

    // The index of the first item of that program, or -1.
    static int indexForLoginItemWithURL(const QUrl& url);
    static int indexForLoginItemWithPath(const QString& path);

    // True when the item at the index was removed; false for an index that names no item.
    static bool removeLoginItemAtIndex(int index);

    // False when the program is no item, and then nothing is removed. Otherwise every item of
    // the program goes (an entry the user copied under another name would still start it), and
    // the answer is whether they all could be removed.
    static bool removeLoginItemWithURL(const QUrl& url);
    static bool removeLoginItemWithPath(const QString& path);
};
