/*
 * Presents the LoginItems list as dictionaries and finds, adds or removes entries by program path.
 * Nothing is cached: each lookup or removal lists the items afresh, so an index is good only as
 * long as the list stays the same. The path variants for finding and removing turn the path into a
 * file URL, while adding goes the other way, from URL to path. Failures to list for
 * allLoginItems(), to add or to remove are traced.
 */
#include "LoginItemRegistry.h"

#include "LoginItems.h"
#include "TraceSink.h"

#include <QDir>
#include <QVariantMap>

namespace {

QString cleanPathOf(const QUrl& url) {
    // An empty result stands for a URL that is no local file, and callers treat it as no match.
    // For example, "/opt/app/../tool//run" becomes "/opt/tool/run".
    return url.isLocalFile() ? QDir::cleanPath(url.toLocalFile()) : QString();
}

QVariantMap dictionaryOf(const LoginItems::Item& item) {
    return {{"URL", QUrl::fromLocalFile(item.programPath)}, {"Hidden", item.hidden}};
}

} // namespace

std::optional<QVariantList> LoginItemRegistry::allLoginItems() {
    QString error;
    const std::optional<QList<LoginItems::Item>> items = LoginItems::list(&error);
    if (!items) {
        TraceSink::trace("The login items could not be read: " + error);
        return std::nullopt;
    }
    QVariantList dictionaries;
    for (const LoginItems::Item& item : *items)
        dictionaries.append(dictionaryOf(item));
    return dictionaries;
}

bool LoginItemRegistry::addLoginItemWithURL(const QUrl& url, bool hideIt) {
    if (!url.isLocalFile())
        return false;
    return addLoginItemWithPath(url.toLocalFile(), hideIt);
}

bool LoginItemRegistry::addLoginItemWithPath(const QString& path, bool hideIt) {
    QString error;
    if (LoginItems::add(path, hideIt, &error))
        return true;
    TraceSink::trace("No login item for " + path + ": " + error);
    return false;
}

int LoginItemRegistry::indexForLoginItemWithURL(const QUrl& url) {
    const QString path = cleanPathOf(url);
    const std::optional<QList<LoginItems::Item>> items = LoginItems::list();
    // Without the check for an empty path, a URL that is no local file could match an item whose
    // program path is empty.
    if (path.isEmpty() || !items)
        return -1;
    for (qsizetype index = 0; index < items->size(); ++index) {
        if (items->at(index).programPath == path)
            return int(index);
    }
    return -1;
}

int LoginItemRegistry::indexForLoginItemWithPath(const QString& path) {
    return indexForLoginItemWithURL(QUrl::fromLocalFile(path));
}

bool LoginItemRegistry::removeLoginItemAtIndex(int index) {
    const std::optional<QList<LoginItems::Item>> items = LoginItems::list();
    // The index is tested against the list just read, so one past the end, or any index into an
    // empty list, is refused before at() is reached.
    if (!items || index < 0 || index >= items->size())
        return false;
    QString error;
    if (LoginItems::remove(items->at(index), &error))
        return true;
    TraceSink::trace(error);
    return false;
}

bool LoginItemRegistry::removeLoginItemWithURL(const QUrl& url) {
    const QString path = cleanPathOf(url);
    const std::optional<QList<LoginItems::Item>> items = LoginItems::list();
    if (path.isEmpty() || !items)
        return false;
    bool found = false;
    // Starts true and drops at the first failure, but the loop goes on so that the remaining
    // copies are still removed. With two matching items of which one fails, one is gone and the
    // answer is false.
    bool removedAll = true;
    for (const LoginItems::Item& item : *items) {
        if (item.programPath != path)
            continue;
        found = true;
        QString error;
        if (!LoginItems::remove(item, &error)) {
            TraceSink::trace(error);
            removedAll = false;
        }
    }
    return found && removedAll;
}

bool LoginItemRegistry::removeLoginItemWithPath(const QString& path) {
    return removeLoginItemWithURL(QUrl::fromLocalFile(path));
}
