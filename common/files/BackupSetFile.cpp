/*
 * Reads and writes the list of backup paths as a property-list array. A sound file is taken from
 * the parsed property list; a damaged one is scanned again as XML to save the entries before the
 * damage. Nothing is cached, so each query goes back to the disk. Loading only reports damage;
 * moving the file away and writing a new one are separate calls for the caller to make.
 */
#include "BackupSetFile.h"

#include "AtomicFile.h"
#include "PropertyList.h"

#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

#include <algorithm>

bool BackupSetFile::exists() const {
    return QFileInfo::exists(mPath);
}

namespace {

QStringList stringsOf(const QVariant& value) {
    QStringList paths;
    for (const QVariant& entry : value.toList())
        if (entry.typeId() == QMetaType::QString)
            paths.append(entry.toString());
    return paths;
}

// The text entries of the top array up to the first damage: an entry cut short is left out, and
// so is anything nested deeper than the array's own entries.
QStringList entriesBeforeDamage(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The size limit keeps an oversized file from being taken into memory whole.
    QXmlStreamReader xml(PropertyList::readAtMost(file, PropertyList::largestFile));
    QStringList paths;
    // The plist element is depth 1, its array depth 2 and the array's own strings depth 3. A
    // string in a dictionary inside the array sits at depth 4 and is passed over.
    int depth = 0;
    bool inArray = false;
    while (!xml.atEnd() && !xml.hasError()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::EndElement) {
            --depth;
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        ++depth;
        if (depth == 2 && xml.name() == QLatin1String("array"))
            inArray = true;
        if (!inArray || depth != 3 || xml.name() != QLatin1String("string"))
            continue;
        const QString entry = xml.readElementText();
        // readElementText has already consumed the closing tag, so the EndElement branch never
        // sees it. Without this step the second string would count as depth 4 and be lost.
        --depth;
        // A file that ends inside an entry raises the error here, so half a path is never taken
        // for a whole one.
        if (!xml.hasError())
            paths.append(entry);
    }
    return paths;
}

} // namespace

QStringList BackupSetFile::read() const {
    const QVariant value = PropertyList::read(mPath);
    if (value.typeId() != QMetaType::QVariantList)
        return {};
    return stringsOf(value);
}

BackupSetFile::Contents BackupSetFile::load() const {
    const PropertyList::Contents stored = PropertyList::load(mPath);
    // A missing file is an empty set and not a damaged one.
    if (stored.status == PropertyList::Status::Missing)
        return {};
    // A file that parses well but holds something other than an array goes on to the damaged case
    // below.
    if (stored.status == PropertyList::Status::Read && stored.value.typeId() == QMetaType::QVariantList)
        return {stringsOf(stored.value), false};
    return {entriesBeforeDamage(mPath), true};
}

QString BackupSetFile::setAside() const {
    return AtomicFile::setAside(mPath);
}

bool BackupSetFile::lists(const QString& path) const {
    return read().contains(path);
}

bool BackupSetFile::write(const QStringList& paths, QString* error) const {
    QVariantList entries;
    entries.reserve(paths.size());
    for (const QString& path : sortedPaths(paths))
        entries.append(path);
    return PropertyList::write(mPath, entries, PropertyList::Format::Xml, error);
}

// An empty path fails the first test, as it has no leading slash.
bool BackupSetFile::isUsablePath(const QString& path) {
    return path.startsWith('/') && !path.contains('\n') && !path.contains('\r') && !path.contains(QChar(0));
}

// Whether a path is a folder is asked once per path, not once per comparison.
QStringList BackupSetFile::sortedPaths(const QStringList& paths) {
    struct Entry {
        bool folder;
        QString path;
    };
    QList<Entry> entries;
    entries.reserve(paths.size());
    // A path that no longer exists is no folder to isDir, so it sorts among the files.
    for (const QString& path : paths)
        entries.append({QFileInfo(path).isDir(), path});
    // The folder "/b" with the files "/C.txt" and "/a.txt" gives "/a.txt", "/C.txt", "/b". Paths
    // that differ only in case compare as equal and keep the order they came in.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.folder != b.folder)
            return !a.folder;
        return a.path.compare(b.path, Qt::CaseInsensitive) < 0;
    });
    QStringList sorted;
    sorted.reserve(entries.size());
    for (const Entry& entry : entries)
        sorted.append(entry.path);
    return sorted;
}
