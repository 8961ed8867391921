/*
 * Opens a folder once and then works on its items relative to that descriptor, with the openat
 * family of calls. Both factories and the step down into a subfolder pass their new descriptor
 * through one check, which either yields a folder or closes it. Items are opened through a single
 * function that refuses unfit names before the kernel sees them. Each object owns one descriptor
 * and closes it when destroyed.
 */
#include "HeldFolder.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace {

// Takes over the descriptor: it comes back only if it is a folder, and is closed otherwise. A
// negative one, from a failed open or duplication, gives empty, so callers need no check of their
// own.
std::optional<int> folderDescriptor(int descriptor) {
    struct stat status {};
    if (descriptor < 0 || ::fstat(descriptor, &status) != 0 || !S_ISDIR(status.st_mode)) {
        if (descriptor >= 0)
            ::close(descriptor);
        return std::nullopt;
    }
    return descriptor;
}

} // namespace

std::optional<HeldFolder> HeldFolder::of(int descriptor) {
    if (const std::optional<int> held = folderDescriptor(::fcntl(descriptor, F_DUPFD_CLOEXEC, 0)))
        return HeldFolder(*held);
    return std::nullopt;
}

std::optional<HeldFolder> HeldFolder::open(const QString& path) {
    const int descriptor =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (const std::optional<int> held = folderDescriptor(descriptor))
        return HeldFolder(*held);
    return std::nullopt;
}

// The null character is refused because the C string handed to the kernel would end there: "a\0b"
// would reach the item "a".
bool HeldFolder::isItemName(const QString& name) {
    return !name.isEmpty() && name != "." && name != ".." && !name.contains('/') && !name.contains(QChar(0));
}

// Non-blocking, so that a pipe among the items cannot hold the caller.
int HeldFolder::openItem(const QString& name, int flags) const {
    if (!isItemName(name)) {
        errno = EINVAL;
        return -1;
    }
    return ::openat(mDescriptor, QFile::encodeName(name).constData(),
                    flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
}

// The listing reads from a descriptor of its own, so that the held one keeps its place.
QStringList HeldFolder::entries() const {
    const int listed = ::openat(mDescriptor, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listed < 0)
        return {};
    // From here the stream owns the descriptor and closedir() closes it; only a failed fdopendir()
    // leaves that to us.
    DIR* folder = ::fdopendir(listed);
    if (!folder) {
        ::close(listed);
        return {};
    }
    QStringList names;
    while (const dirent* entry = ::readdir(folder)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (name != "." && name != "..")
            names << name;
    }
    ::closedir(folder);
    names.sort();
    return names;
}

std::optional<HeldFolder> HeldFolder::folder(const QString& name) const {
    if (const std::optional<int> held = folderDescriptor(openItem(name, O_RDONLY | O_DIRECTORY)))
        return HeldFolder(*held);
    return std::nullopt;
}

std::optional<QByteArray> HeldFolder::readFile(const QString& name, qint64 limit) const {
    const int descriptor = openItem(name, O_RDONLY);
    if (descriptor < 0)
        return std::nullopt;
    struct stat status {};
    std::optional<QByteArray> contents;
    if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && status.st_size <= limit) {
        QFile file;
        if (file.open(descriptor, QIODevice::ReadOnly, QFile::DontCloseHandle)) {
            // The file may grow after its size was checked, so one byte more than allowed is asked
            // for: with a limit of 10, a file grown to 15 yields 11 bytes and is refused.
            const QByteArray read = file.read(limit + 1);
            if (read.size() <= limit && file.error() == QFileDevice::NoError)
                contents = read;
        }
    }
    ::close(descriptor);
    return contents;
}

bool HeldFolder::removeFile(const QString& name) const {
    // Without flags unlinkat() removes no folder, and a link is removed itself, not its target.
    return isItemName(name) && ::unlinkat(mDescriptor, QFile::encodeName(name).constData(), 0) == 0;
}

// The descriptor is only lent: it is closed once the action returns, so the action must neither
// close nor keep it.
bool HeldFolder::withItem(const QString& name, const std::function<bool(int)>& action) const {
    const int descriptor = openItem(name, O_RDONLY);
    if (descriptor < 0)
        return false;
    const bool done = action(descriptor);
    ::close(descriptor);
    return done;
}

// The source is left with -1, so its destructor does not close the descriptor that moved here.
HeldFolder::HeldFolder(HeldFolder&& other) noexcept : mDescriptor(std::exchange(other.mDescriptor, -1)) {}

HeldFolder& HeldFolder::operator=(HeldFolder&& other) noexcept {
    if (this != &other) {
        if (mDescriptor >= 0)
            ::close(mDescriptor);
        mDescriptor = std::exchange(other.mDescriptor, -1);
    }
    return *this;
}

HeldFolder::~HeldFolder() {
    if (mDescriptor >= 0)
        ::close(mDescriptor);
}
