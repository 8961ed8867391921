/*
 * Creates a new file under the first free numbered name by letting open() itself test each
 * candidate, then hands the descriptor to a QFile that owns it.
 */
#include "NewFileHandleForWritingFile.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

bool leavesTheFolder(const QString& part) {
    return part.contains('/') || part.contains(QChar(0));
}

// With "report" and "log", attempt 0 gives "report.log" and attempt 2 "report-2.log".
QString candidate(const QString& folder, const QString& baseName, const QString& extension, int attempt) {
    const QString suffix = attempt == 0 ? QString() : QString("-%1").arg(attempt);
    return folder + "/" + baseName + suffix + "." + extension;
}

} // namespace

std::unique_ptr<QFile> NewFileHandleForWritingFile(const QString& folder, const QString& baseName,
                                                   const QString& extension, QString* path) {
    if (path)
        path->clear();
    if (folder.isEmpty() || leavesTheFolder(baseName) || leavesTheFolder(extension))
        return nullptr;
    for (int attempt = 0;; ++attempt) {
        const QString name = candidate(folder, baseName, extension, attempt);
        // O_EXCL makes the existence test and the creation one step, so two processes cannot both
        // claim a name.
        const int fd =
            ::open(QFile::encodeName(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            return nullptr;
        auto file = std::make_unique<QFile>(name);
        // Until QFile has opened the descriptor it is still ours to close.
        if (!file->open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            return nullptr;
        }
        if (path)
            *path = name;
        return file;
    }
}
