/*
 * Asks a tray item for its menu path, reads that menu's layout and sends clicks, each by a
 * blocking D-Bus call. No layout is kept: labels(), entry() and click() all go back to entries(),
 * which fetches it anew, so a click uses an id that was just read. A failed call ends as an empty
 * list, no value or false.
 */
#include "DBusMenuClient.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDateTime>

namespace {

const QString kMenuInterface = QStringLiteral("com.canonical.dbusmenu");
constexpr int kCallTimeoutMs = 20000;

// One node of the layout: (id, properties, children as variants).
DBusMenuClient::Entry readNode(const QDBusArgument& node, QList<QDBusArgument>* children) {
    DBusMenuClient::Entry entry;
    QVariantMap properties;
    node.beginStructure();
    node >> entry.id >> properties;
    node.beginArray();
    // Children are read even when the caller passes null, because the cursor must get past them
    // before the array and the structure can be closed.
    while (!node.atEnd()) {
        QDBusVariant child;
        node >> child;
        if (children)
            children->append(qvariant_cast<QDBusArgument>(child.variant()));
    }
    node.endArray();
    node.endStructure();
    entry.label = properties.value("label").toString();
    entry.enabled = properties.value("enabled", true).toBool();
    entry.separator = properties.value("type").toString() == QLatin1String("separator");
    // A toggle-type without a toggle-state counts as unchecked, 0.
    entry.toggleState = properties.contains("toggle-type") ? properties.value("toggle-state", 0).toInt() : -1;
    // The id -1 marks a hidden item, which entries() then drops. A property the program leaves out
    // takes its default here: visible and enabled.
    if (!properties.value("visible", true).toBool())
        entry.id = -1;
    return entry;
}

} // namespace

DBusMenuClient::DBusMenuClient(const QDBusConnection& bus, const QString& service, const QString& menuPath)
    : mBus(bus), mService(service), mPath(menuPath) {}

std::optional<DBusMenuClient> DBusMenuClient::ofItem(const QDBusConnection& bus, const QString& item) {
    const qsizetype slash = item.indexOf('/');
    // ":1.42/StatusNotifierItem" splits into the service ":1.42" and the path
    // "/StatusNotifierItem". Without a slash, or with nothing before it, there is no service to
    // ask.
    if (slash <= 0)
        return std::nullopt;
    const QString service = item.left(slash);
    QDBusMessage get =
        QDBusMessage::createMethodCall(service, item.mid(slash), "org.freedesktop.DBus.Properties", "Get");
    get << QStringLiteral("org.kde.StatusNotifierItem") << QStringLiteral("Menu");
    const QDBusMessage reply = bus.call(get, QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    const QVariant menu = qvariant_cast<QDBusVariant>(reply.arguments().constFirst()).variant();
    // The path is accepted as a D-Bus object path or as a plain string.
    const QString path =
        menu.canConvert<QDBusObjectPath>() ? qvariant_cast<QDBusObjectPath>(menu).path() : menu.toString();
    if (path.isEmpty() || path == QLatin1String("/"))
        return std::nullopt;
    return DBusMenuClient(bus, service, path);
}

QList<DBusMenuClient::Entry> DBusMenuClient::entries() const {
    QDBusMessage call = QDBusMessage::createMethodCall(mService, mPath, kMenuInterface, "GetLayout");
    // Parent 0 is the root, depth 1 stops at its direct children, and the empty list asks for all
    // properties.
    call << 0 << 1 << QStringList();
    const QDBusMessage reply = mBus.call(call, QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 2)
        return {};
    QList<QDBusArgument> children;
    // The reply holds a revision and then the root node; only the root's children are wanted, so
    // its own entry is discarded.
    readNode(qvariant_cast<QDBusArgument>(reply.arguments().at(1)), &children);
    QList<Entry> entries;
    for (const QDBusArgument& child : children) {
        const Entry entry = readNode(child, nullptr);
        if (entry.id >= 0)
            entries.append(entry);
    }
    return entries;
}

QStringList DBusMenuClient::labels() const {
    QStringList labels;
    for (const Entry& entry : entries())
        if (!entry.separator)
            labels.append(entry.label);
    return labels;
}

std::optional<DBusMenuClient::Entry> DBusMenuClient::entry(const QString& label) const {
    for (const Entry& entry : entries())
        if (!entry.separator && entry.label == label)
            return entry;
    return std::nullopt;
}

bool DBusMenuClient::click(const QString& label) const {
    const std::optional<Entry> found = entry(label);
    if (!found || !found->enabled)
        return false;
    QDBusMessage event = QDBusMessage::createMethodCall(mService, mPath, kMenuInterface, "Event");
    // The Event signature is "isvu", so the data has to be wrapped in a variant and the time sent
    // unsigned.
    event << found->id << QStringLiteral("clicked") << QVariant::fromValue(QDBusVariant(0))
          << uint(QDateTime::currentSecsSinceEpoch());
    return mBus.call(event, QDBus::Block, kCallTimeoutMs).type() == QDBusMessage::ReplyMessage;
}
