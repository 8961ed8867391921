/*
 * Lists a folder in batches with the raw getdents64 call and adds the status of each name, looked
 * up relative to the open folder. A reader comes from openFolder or openSubfolder and owns its
 * descriptor, which moves along with it. readBulk is then called until it returns false, either at
 * the end of the folder or on a failure, which also sets mError.
 */
#include "CatalogReader.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Large enough that a folder of a few thousand names is read in a handful of calls.
constexpr size_t kBulkBytes = 64 * 1024;
constexpr unsigned kStatusMask = STATX_TYPE | STATX_SIZE | STATX_BLOCKS | STATX_INO | STATX_NLINK;

// Mirrors the record the kernel writes into the buffer, so the order and widths of the fields must
// not change. The name runs on past its one declared byte up to a null byte, and length gives the
// step to the next record.
struct LinuxDirent64 {
    quint64 inode;
    qint64 offset;
    unsigned short length;
    unsigned char type;
    char name[1];
};

CatalogReader::Kind kindOf(unsigned mode) {
    if (S_ISREG(mode))
        return CatalogReader::Kind::File;
    if (S_ISDIR(mode))
        return CatalogReader::Kind::Folder;
    if (S_ISLNK(mode))
        return CatalogReader::Kind::Link;
    return CatalogReader::Kind::Other;
}

void fill(const struct statx& status, CatalogReader::Entry& entry) {
    entry.kind = kindOf(status.stx_mode);
    entry.logicalSize = status.stx_size;
    // The kernel counts blocks in units of 512 bytes whatever the file system's own block size: 8
    // blocks are 4096 bytes.
    entry.physicalSize = status.stx_blocks * 512;
    // Major number in the upper half, minor in the lower: 8 and 1 give 0x800000001.
    entry.device = (quint64(status.stx_dev_major) << 32) | status.stx_dev_minor;
    entry.inode = status.stx_ino;
    entry.links = status.stx_nlink;
}

} // namespace

CatalogReader::CatalogReader(int descriptor) : mDescriptor(descriptor), mBuffer(kBulkBytes) {}

CatalogReader::CatalogReader(CatalogReader&& other) noexcept
    : mDescriptor(other.mDescriptor), mError(other.mError), mBuffer(std::move(other.mBuffer)) {
    // -1 marks a reader that owns nothing, so the descriptor is closed once only.
    other.mDescriptor = -1;
}

CatalogReader& CatalogReader::operator=(CatalogReader&& other) noexcept {
    // Without this test, assigning a reader to itself would close the descriptor it goes on using.
    if (this != &other) {
        if (mDescriptor >= 0)
            ::close(mDescriptor);
        mDescriptor = other.mDescriptor;
        mError = other.mError;
        mBuffer = std::move(other.mBuffer);
        other.mDescriptor = -1;
    }
    return *this;
}

CatalogReader::~CatalogReader() {
    if (mDescriptor >= 0)
        ::close(mDescriptor);
}

std::optional<CatalogReader> CatalogReader::openFolder(const QByteArray& path, int* error) {
    return openAt(AT_FDCWD, path.constData(), error);
}

std::optional<CatalogReader> CatalogReader::openSubfolder(const char* name, int* error) const {
    return openAt(mDescriptor, name, error);
}

std::optional<CatalogReader> CatalogReader::openAt(int folder, const char* path, int* error) {
    // A symbolic link as the last part of the path is refused, so a walk down the tree does not
    // leave it through a link.
    const int descriptor = ::openat(folder, path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) {
        if (error)
            *error = errno;
        return std::nullopt;
    }
    return CatalogReader(descriptor);
}

std::optional<CatalogReader::Entry> CatalogReader::entryOf(const QByteArray& path, int* error) {
    struct statx status {};
    if (::statx(AT_FDCWD, path.constData(), AT_SYMLINK_NOFOLLOW | AT_STATX_DONT_SYNC, kStatusMask, &status) !=
        0) {
        if (error)
            *error = errno;
        return std::nullopt;
    }
    Entry entry;
    // "/a/b" gives the name "b"; a path without a slash is the name itself.
    const int slash = path.lastIndexOf('/');
    entry.name = slash >= 0 ? path.mid(slash + 1) : path;
    fill(status, entry);
    return entry;
}

bool CatalogReader::statusOf(const char* name, Entry& entry) {
    struct statx status {};
    if (::statx(mDescriptor, name, AT_SYMLINK_NOFOLLOW | AT_STATX_DONT_SYNC, kStatusMask, &status) != 0)
        return false;
    fill(status, entry);
    return true;
}

bool CatalogReader::readBulk(std::vector<Entry>& entries) {
    entries.clear();
    if (mDescriptor < 0 || mBuffer.empty())
        return false;
    // A batch whose every entry vanished is not the end of the folder: read on.
    while (entries.empty()) {
        const long read = ::syscall(SYS_getdents64, mDescriptor, mBuffer.data(), mBuffer.size());
        if (read < 0) {
            mError = errno;
            return false;
        }
        if (read == 0) {
            // Giving up the buffer also marks the end: later calls see it empty and return false
            // without asking the kernel again.
            mBuffer = std::vector<char>();
            return false;
        }
        for (long offset = 0; offset < read;) {
            const auto* record = reinterpret_cast<const LinuxDirent64*>(mBuffer.data() + offset);
            // Advanced before the checks below, so that skipping a name still moves on to the next
            // record.
            offset += record->length;
            const char* name = record->name;
            if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
                continue;
            Entry entry;
            entry.name = QByteArray(name);
            // A name whose status cannot be read, such as a file deleted since the batch was
            // fetched, is left out and does not stop the listing.
            if (statusOf(name, entry))
                entries.push_back(std::move(entry));
        }
    }
    return true;
}
