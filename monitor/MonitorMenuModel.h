#pragma once

#include <QList>
#include <QObject>
#include <QString>

// The monitor's menu as data: the items in their order, each with the tag the controller finds
// it by, its title, the command it sends, its check mark and whether it can be chosen. The
// controller changes it; the tray renders it. An item's index is its position.
class MonitorMenuModel : public QObject {
    Q_OBJECT
public:
    static constexpr int kNoTag = 0;
    static constexpr int kWebManagementTag = 310;
    static constexpr int kContinuousProtectionTag = 320;
    static constexpr int kPauseTag = 3712;
    static constexpr int kShowProgressTag = 4712;

    struct Item {
        int tag = kNoTag;
        QString title;
        QString action;
        bool checked = false;
        bool enabled = true;
        bool operator==(const Item&) const = default;
    };

    // The brand's menu as the program starts: brand A is Norvane, brand B Tessary.
    static QList<Item> initialItems(bool brandA);

    explicit MonitorMenuModel(const QList<Item>& items, QObject* parent = nullptr);

    const QList<Item>& items() const { return mItems; }
    // -1 when no item has the tag.
    int indexOfTag(int tag) const;
    int indexOfTitle(const QString& title) const;
    bool hasTag(int tag) const { return indexOfTag(tag) >= 0; }
    Item item(int index) const { return mItems.value(index); }

    // An index beyond the end appends.
    void insert(int index, const Item& item);
    void removeTag(int tag);
    void setChecked(int tag, bool checked);
    void setEnabled(int tag, bool enabled);
    void setEnabledAt(int index, bool enabled);
    void setTitle(int tag, const QString& title);

signals:
    void changed();

private:
    void update(int index, const std::function<bool(Item&)>& change);

    QList<Item> mItems;
};
