/*
 * Keeps one machine's web-management state in a property list whose path is fixed at construction.
 * The methods that add documents or scripted replies go through change(), which holds the lock
 * while the file is re-read and written; the readers go through read(), which takes no lock.
 */
#include "WebManagementQueue.h"

#include "FileLock.h"
#include "PropertyList.h"

#include <QUrl>

namespace {

// Any user and host name, also one with "/" or non-ASCII letters, gives one plain file name.
QString fileNameOf(const QString& user, const QString& host) {
    return QString::fromLatin1(QUrl::toPercentEncoding(user) + "@" + QUrl::toPercentEncoding(host)) +
           ".plist";
}

} // namespace

WebManagementQueue::WebManagementQueue(const StandinStorage& storage, const QString& user,
                                       const QString& host)
    : mPath(storage.root() + "/webmanagement/" + fileNameOf(user, host)) {}

QVariantMap WebManagementQueue::read() const {
    return PropertyList::readDictionary(mPath);
}

bool WebManagementQueue::change(const std::function<bool(QVariantMap&)>& change) const {
    FileLock lock(mPath);
    // After ten seconds without the lock the change is given up and the file is left alone.
    if (lock.lock(std::chrono::seconds(10)) != FileLock::Result::Acquired)
        return false;
    return PropertyList::changeDictionary(mPath, change);
}

bool WebManagementQueue::queue(const QString& document) const {
    return change([&](QVariantMap& values) {
        QVariantList requests = values.value("requests").toList();
        requests << document;
        values.insert("requests", requests);
        return true;
    });
}

bool WebManagementQueue::scriptReplies(const QString& kind, const QStringList& replies) const {
    return scriptAnswers(kind, QVariantList(replies.cbegin(), replies.cend()));
}

bool WebManagementQueue::scriptAnswers(const QString& kind, const QVariantList& replies) const {
    return change([&](QVariantMap& values) {
        QVariantMap scripted = values.value("replies").toMap();
        QVariantList list = scripted.value(kind).toList();
        // This appends the entries one by one behind those still waiting, not the list as a single
        // entry.
        list << replies;
        // value() returned copies, so the list and then the dictionary must be put back.
        scripted.insert(kind, list);
        values.insert("replies", scripted);
        return true;
    });
}

QVariantList WebManagementQueue::posts() const {
    return read().value("posts").toList();
}

QVariantList WebManagementQueue::log() const {
    return read().value("log").toList();
}

int WebManagementQueue::requestCount(const QString& kind) const {
    int count = 0;
    for (const QVariant& entry : log())
        count += entry.toMap().value("kind").toString() == kind ? 1 : 0;
    return count;
}
