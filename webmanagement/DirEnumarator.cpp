/*
 * Lists folders through opendir and readdir behind a cache of one folder. Enumarat holds the lock
 * while it reads, so concurrent callers wait and then see a consistent folder and list; namesIn
 * touches no shared state.
 */
#include "DirEnumarator.h"

#include "TraceSink.h"

#include <QFile>
#include <QMutexLocker>
#include <QStringDecoder>

#include <dirent.h>

#include <memory>

DirEnumarator& DirEnumarator::SharedDirEnumarator() {
    static DirEnumarator shared;
    return shared;
}

std::optional<QStringList> DirEnumarator::Enumarat(const QString& folder) {
    QMutexLocker locker(&mLock);
    if (folder == mFolder)
        return mList;
    const std::optional<QStringList> names = namesIn(folder);
    // After a failed read the key goes back to "//", so the next request for this folder reads it
    // again instead of getting an empty list as a success.
    mFolder = names ? folder : QStringLiteral("//");
    mList = names.value_or(QStringList());
    return names;
}

std::optional<QStringList> DirEnumarator::namesIn(const QString& folder) {
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(QFile::encodeName(folder).constData()),
                                                  ::closedir);
    if (!dir)
        return std::nullopt;
    QStringList names;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    while (const dirent* entry = ::readdir(dir.get())) {
        const QByteArrayView bytes(entry->d_name);
        if (bytes == "." || bytes == "..")
            continue;
        decoder.resetState();
        const QString name = decoder(bytes);
        // Decoding happens in the conversion to QString above, so the error can be asked for only
        // now; resetState() keeps one bad name from spoiling the next.
        if (decoder.hasError()) {
            TraceSink::trace("A name in " + folder + " is not UTF-8 and is left out: " +
                             QString::fromLatin1(bytes.toByteArray().toPercentEncoding()));
            continue;
        }
        names.append(name);
    }
    names.sort();
    return names;
}
