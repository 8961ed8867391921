/*
 * Builds the tree of text files to send, together with a list of its paths, and counts what lies
 * under a folder afterwards. The byte total gathered while the files are made is what the stored
 * bytes can be compared with.
 */
#include "FileSet.h"

#include "BackupBench.h"
#include "TestTree.h"

#include <QDir>
#include <QDirIterator>
#include <QRandomGenerator>

namespace backupbench {

namespace {

// Text of the given size from a small vocabulary: it compresses about as well as documents do,
// so the engines' compression is neither wasted nor unfairly helpful.
QByteArray textOfSize(QRandomGenerator& generator, int size) {
    static const QList<QByteArray> words{"backup", "schedule", "account", "folder", "invoice", "report",
                                         "the",    "of",       "and",     "2024",   "photo",   "draft",
                                         "notes",  "meeting",  "budget",  "plan",   "review",  "final"};
    QByteArray text;
    text.reserve(size + 16);
    while (text.size() < size) {
        text += words.at(int(generator.bounded(quint32(words.size()))));
        text += generator.bounded(12U) == 0 ? '\n' : ' ';
    }
    text.truncate(size);
    return text;
}

} // namespace

FileSet makeFileSet(StandinWorld& world, const QString& folder, const QString& listName, int files,
                    int folders) {
    FileSet set{world.path(folder), world.path(listName), files, 0};
    QStringList paths;
    // The fixed seed gives the same sizes and texts for the same settings, so that separate runs
    // of the program can be compared.
    QRandomGenerator generator(20240611);
    TestTree(set.root, folders, kSubfolders, "Projects %1/Part_%2", "document %1.txt")
        .make(files, [&](int, const QString& path) {
            // Gives 1,024 to 6,143 bytes, as bounded() leaves out its upper limit.
            const QByteArray text = textOfSize(generator, 1024 + int(generator.bounded(5U * 1024U)));
            paths.append(path);
            set.bytes += text.size();
            return text;
        });
    world.writeList(listName, paths);
    return set;
}

Stored storedUnder(const QString& folder) {
    Stored stored;
    // Hidden files count too, so a temporary dot file left by a broken rsync transfer shows up as
    // a surplus.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++stored.files;
        stored.bytes += it.fileInfo().size();
    }
    return stored;
}

} // namespace backupbench
