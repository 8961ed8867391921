/*
 * Holds the tray menu as a list of items and signals when that list changes. Setters find an item
 * by tag and go through update(), which signals only if the value differs; inserting and removing
 * always alter the list and signal directly. Whoever draws the menu reads the items again on each
 * signal.
 */
#include "MonitorMenuModel.h"

// The last two values of each item are its check mark and whether it can be chosen. Web Management
// starts disabled until someone enables it by its tag.
QList<MonitorMenuModel::Item> MonitorMenuModel::initialItems(bool brandA) {
    const QString product =
        brandA ? QStringLiteral("Norvane for Linux") : QStringLiteral("Tessary for Linux");
    return {
        {kNoTag, "Launch " + product, "launchApplication", false, true},
        {kNoTag, "Manage Schedules...", "manageSchedules", false, true},
        {kNoTag, "Backup Now", "backupNow", false, true},
        {kPauseTag, "Pause Backup", "pauseResume", false, true},
        {kNoTag, "Cancel Backup", "cancelBackup", false, true},
        {kWebManagementTag, "Web Management", "webManagement", false, false},
        {kNoTag, "View Log", "viewLog", false, true},
        {kNoTag, "Error Report...", "showErrorReport", false, true},
        {kNoTag, "Upgrade Account", "upgradeAccount", false, true},
        {kNoTag, "Check for Updates...", "updateSoftware", false, true},
        {kNoTag, "Help", "launchHelpForApp", false, true},
        {kNoTag, "Quit", "quit", false, true},
    };
}

MonitorMenuModel::MonitorMenuModel(const QList<Item>& items, QObject* parent)
    : QObject(parent), mItems(items) {}

// The first match wins. Many items share kNoTag, so looking that up finds merely the first of
// them; an item to be changed later needs a tag of its own.
int MonitorMenuModel::indexOfTag(int tag) const {
    for (qsizetype i = 0; i < mItems.size(); ++i)
        if (mItems[i].tag == tag)
            return int(i);
    return -1;
}

int MonitorMenuModel::indexOfTitle(const QString& title) const {
    for (qsizetype i = 0; i < mItems.size(); ++i)
        if (mItems[i].title == title)
            return int(i);
    return -1;
}

// A negative index inserts at the front. In a menu of 12 items, index 40 becomes 12 and appends.
void MonitorMenuModel::insert(int index, const Item& item) {
    mItems.insert(std::clamp<qsizetype>(index, 0, mItems.size()), item);
    emit changed();
}

void MonitorMenuModel::removeTag(int tag) {
    const int index = indexOfTag(tag);
    if (index < 0)
        return;
    mItems.removeAt(index);
    emit changed();
}

void MonitorMenuModel::setChecked(int tag, bool checked) {
    // std::exchange stores the new value and returns the old one, so the comparison tells whether
    // anything changed.
    update(indexOfTag(tag),
           [checked](Item& item) { return std::exchange(item.checked, checked) != checked; });
}

void MonitorMenuModel::setEnabled(int tag, bool enabled) {
    setEnabledAt(indexOfTag(tag), enabled);
}

void MonitorMenuModel::setEnabledAt(int index, bool enabled) {
    update(index, [enabled](Item& item) { return std::exchange(item.enabled, enabled) != enabled; });
}

void MonitorMenuModel::setTitle(int tag, const QString& title) {
    update(indexOfTag(tag), [&title](Item& item) { return std::exchange(item.title, title) != title; });
}

// Tells the views only of a real change: the tick sets the same states every 10 seconds.
void MonitorMenuModel::update(int index, const std::function<bool(Item&)>& change) {
    // A tag that was not found arrives here as -1, so setting a state on an absent item does
    // nothing and sends no signal.
    if (index < 0 || index >= mItems.size())
        return;
    if (change(mItems[index]))
        emit changed();
}
