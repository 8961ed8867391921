// A backup archive's folder is measured in the disk-usage tool's 512-byte blocks at 510 bytes each.
#include "NVSizeCalculator.h"
#include "TempRoot.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Sums st_blocks with lstat, so a symbolic link adds its own blocks and not its target's, and an
// entry whose lstat fails adds nothing. A file with two names would be added twice, so the tree
// measured here holds no hard links.
quint64 allocatedBlocks(const QString& folder) {
    struct stat status;
    quint64 blocks = 0;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        if (::lstat(QFile::encodeName(it.next()).constData(), &status) == 0)
            blocks += quint64(status.st_blocks);
    }
    // The iterator yields only what lies below the folder, so the folder's own blocks are added
    // separately.
    if (::lstat(QFile::encodeName(folder).constData(), &status) == 0)
        blocks += quint64(status.st_blocks);
    return blocks;
}

} // namespace

TEST(NVSizeCalculatorArchive, CountsFiveHundredTenBytesPerHalfKilobyteBlock) {
    TempRoot root;
    const QString folder = root.path("Backups.backupdb/host");
    ASSERT_TRUE(QDir().mkpath(folder + "/deep"));
    for (const auto& [name, bytes] : {std::pair{"/a.bin", 300000}, {"/deep/b.bin", 5000}}) {
        QFile file(folder + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(bytes, 'x'));
    }
    // st_blocks counts 512-byte units on Linux whatever the file system's block size.
    const quint64 blocks = allocatedBlocks(folder);
    ASSERT_GT(blocks, 0u);

    NVSizeCalculator calculator(nullptr);
    calculator.setLaunchPath(NVSizeCalculator::filemanagerPath());
    // 16 blocks, for example, must come out as 8160 bytes and not as 8192.
    EXPECT_EQ(calculator.sizeOfFolder(folder), blocks * 510);
}
