#pragma once

#include <QDBusConnection>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// A program's tray menu as the desktop's tray host reads and uses it over the session bus: the
// items of the menu's first level and the click on one of them.
class DBusMenuClient {
public:
    struct Entry {
        int id = 0;
        QString label;
        bool enabled = true;
        bool separator = false;
        // -1 for an item without a check mark, else 0 or 1.
        int toggleState = -1;
    };

    DBusMenuClient(const QDBusConnection& bus, const QString& service, const QString& menuPath);
    // The menu of a registered item, given as "<service><object path>"; none when the item
    // cannot be asked or names no menu.
    static std::optional<DBusMenuClient> ofItem(const QDBusConnection& bus, const QString& item);

    // The visible items in their order; empty when the program does not answer.
    QList<Entry> entries() const;
    // The labels of the visible items that are not separators.
    QStringList labels() const;
    std::optional<Entry> entry(const QString& label) const;
    // As a person's click: false when no such item is shown or the program refuses the event.
    bool click(const QString& label) const;

private:
    QDBusConnection mBus;
    QString mService;
    QString mPath;
};
