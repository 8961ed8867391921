/*
 * Builds a small machine in a temporary root and runs single commands on it as the site would, for
 * the user alice. The constructor lays out the volumes and points the environment at the root,
 * body() passes a request to its handler and strips the envelope, and snapshot() records the tree
 * so that a test can show nothing changed. The environment belongs to the whole process, so two
 * worlds must not be alive at once.
 */
#include "HandlerWorld.h"

#include "HostPaths.h"
#include "PathTemplate.h"
#include "PropertyList.h"
#include "SharedFileChecks.h"
#include "TSLocalizedString.h"
#include "WMCommand.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// The same "alice" is used by accountFile(); change the two together, or files prepared by a test
// will belong to another user.
WMUser::Fields aliceFields() {
    WMUser::Fields fields;
    fields.userName = "alice";
    fields.password = "secret";
    fields.userInfo = {{"NorvaneUsername", "alice"},  {"Username", "alice-storage"},
                       {"UserAtServer", "alice@srv"}, {"serverName", "srv.test"},
                       {"Password", "scrambled"},     {"SSL", "YES"}};
    fields.mpcName = "Studio__MAC";
    return fields;
}

} // namespace

HandlerWorld::HandlerWorld() : mUser(aliceFields()) {
    // Fixes the start-up volume's name, so tests can write paths such as "HD/home" whatever the
    // machine is called.
    PropertyList::changeDictionary(mRoot.localizableTablePath(), [](QVariantMap& table) {
        table.insert("WMBootVolumeName", "HD");
        return true;
    });
    QDir().mkpath(mRoot.path("media/HD2"));
    QDir().mkpath(home());
    // No user-dirs file: the desktop's places are the usual folders of the home.
    qputenv("XDG_CONFIG_HOME", mRoot.path("xdg-config").toUtf8());
    // The prefix the package installs to.
    qputenv("NORVANE_PREFIX", mRoot.path("usr").toUtf8());
    // The handlers' notifications go nowhere unless a test gives them a bus of its own: never to
    // the desktop the tests run on.
    qputenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + mRoot.path("no-session-bus")).toUtf8());
}

// Clears the variables because their paths lead into a root that goes away with this object.
HandlerWorld::~HandlerWorld() {
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("NORVANE_PREFIX");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
}

QString HandlerWorld::home(const QString& relative) const {
    return relative.isEmpty() ? HostPaths::homeFolder() : HostPaths::homeFolder() + "/" + relative;
}

// The key leads to a path template in the localized table, which is then filled with the user's
// name.
QString HandlerWorld::accountFile(const QString& key) const {
    return PathTemplate::fill(TSLocalizedString(key), {"alice"});
}

QString HandlerWorld::body(const QString& command, const QStringList& parameters,
                           const QMap<QString, QString>& schedule) const {
    WMGetCGIData data;
    data.mCommand = command;
    data.mParameters = parameters;
    data.mScheduleJob = schedule;
    // Must agree with the request_id in the head below, or every reply would be reported as having
    // no envelope.
    data.mRequestDetails.insert("request_id", "7");
    const std::unique_ptr<WMCommand> handler = WMCommand::handlerFor(mUser, data);
    if (!handler)
        return "<no handler>";
    const QString head = R"(<?xml version="1.0" encoding="UTF-8"?><RESULT request_id="7">)";
    const QString reply = handler->PostXMLData();
    // The marker goes before the whole reply, so a failed comparison shows what was really sent.
    if (!reply.startsWith(head) || !reply.endsWith("</RESULT>"))
        return "<no envelope>" + reply;
    // With "<ITEMS></ITEMS>" the reply is the head, 15 characters and the 9 of "</RESULT>"; taking
    // both off leaves 15.
    return reply.mid(head.size(), reply.size() - head.size() - QStringLiteral("</RESULT>").size());
}

// Creates missing parent folders and replaces any former content. A file that cannot be opened is
// passed over silently, so a test notices only through its own checks.
void HandlerWorld::writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

QMap<QString, QByteArray> HandlerWorld::snapshot() const {
    QMap<QString, QByteArray> items;
    // Hidden is needed for entries such as .ssh, and System for links whose target is missing.
    // Links are not followed, so the walk stays inside the root.
    QDirIterator walk(mRoot.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                      QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        const QFileInfo item(walk.next());
        // This is Qt's permission value written in octal, not a Unix mode; it serves only for
        // comparing two snapshots.
        QByteArray state = QByteArray::number(int(item.permissions()), 8) + " ";
        // Links are tested first because isDir() follows them, and a link to a folder would
        // otherwise be recorded as the folder.
        if (item.isSymLink())
            state += "link " + item.symLinkTarget().toUtf8();
        else if (item.isDir())
            state += "folder";
        else
            state += "file " + bytesOf(item.filePath());
        items.insert(item.filePath(), state);
    }
    return items;
}

// Returns the names as they were sent, escapes included: "+a" comes back as "%2Ba". The short
// match keeps neighbouring entries apart.
QStringList HandlerWorld::names(const QString& body) {
    static const QRegularExpression name("<NAME>(.*?)</NAME>");
    QStringList found;
    for (const QRegularExpressionMatch& match : name.globalMatch(body))
        found.append(match.captured(1));
    return found;
}
