/*
 * Checks a folder reader against real trees built in temporary directories: kinds, sizes and link
 * counts of entries, reading in batches, and the refusal to follow symbolic links. A reader comes
 * from openFolder as an optional, hands out entries through repeated readBulk calls until one
 * returns false, and error() then tells a clean end (0) from a failure.
 */
#include "CatalogReader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

#include <unistd.h>

namespace {

// A folder that cannot be opened gives an empty map, so check the size before using at(), which
// throws on a missing name. An entry delivered twice would collapse into one key here; the batch
// test counts entries instead.
std::map<QByteArray, CatalogReader::Entry> readAll(const QString& folder) {
    std::map<QByteArray, CatalogReader::Entry> all;
    std::optional<CatalogReader> reader = CatalogReader::openFolder(QFile::encodeName(folder));
    if (!reader)
        return all;
    std::vector<CatalogReader::Entry> batch;
    while (reader->readBulk(batch))
        for (const CatalogReader::Entry& entry : batch)
            all[entry.name] = entry;
    EXPECT_EQ(reader->error(), 0);
    return all;
}

TEST(CatalogReader, ReadsEveryEntryWithItsKindAndSizesWithoutFollowingLinks) {
    QTemporaryDir root;
    QFile file(root.filePath("data"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(5000, 'x'));
    file.close();
    ASSERT_TRUE(QDir(root.path()).mkdir("folder"));
    // The target is stored as written, and its six characters are the size expected of the link
    // further down.
    ASSERT_EQ(::symlink("folder", QFile::encodeName(root.filePath("link")).constData()), 0);
    // A hard link gives the same file a second name, hence the link count of 2 and the shared
    // inode below.
    ASSERT_EQ(::link(QFile::encodeName(root.filePath("data")).constData(),
                     QFile::encodeName(root.filePath("second name")).constData()),
              0);

    const auto entries = readAll(root.path());
    // Two names of one file, a folder and a link make four, so "." and ".." must not be reported.
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries.at("data").kind, CatalogReader::Kind::File);
    EXPECT_EQ(entries.at("data").logicalSize, 5000u);
    // The space taken on disk depends on the file system, so only a lower bound is checked.
    EXPECT_GE(entries.at("data").physicalSize, 4096u);
    EXPECT_EQ(entries.at("data").links, 2u);
    EXPECT_EQ(entries.at("second name").inode, entries.at("data").inode);
    EXPECT_EQ(entries.at("folder").kind, CatalogReader::Kind::Folder);
    EXPECT_EQ(entries.at("link").kind, CatalogReader::Kind::Link);
    EXPECT_EQ(entries.at("link").logicalSize, 6u) << "the link's own size: its target's name";
}

TEST(CatalogReader, ManyEntriesComeInSeveralBatchesAndNoneIsLost) {
    QTemporaryDir root;
    // Each name has at least 45 characters, so the names alone come to 135,000 bytes or more,
    // enough to need several batches.
    for (int i = 0; i < 3000; ++i) {
        QFile file(root.filePath(QString("a-rather-long-file-name-to-fill-the-batches-%1").arg(i)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    std::optional<CatalogReader> reader = CatalogReader::openFolder(QFile::encodeName(root.path()));
    ASSERT_TRUE(reader);
    std::vector<CatalogReader::Entry> batch;
    size_t total = 0;
    int batches = 0;
    while (reader->readBulk(batch)) {
        // The sum is right only if each call replaces the contents of the vector; if batches were
        // appended, the total would exceed 3000.
        total += batch.size();
        ++batches;
    }
    EXPECT_EQ(total, 3000u);
    EXPECT_GT(batches, 1);
}

TEST(CatalogReader, ALinkInPlaceOfAFolderOrAMissingFolderIsNotOpened) {
    QTemporaryDir root;
    ASSERT_TRUE(QDir(root.path()).mkdir("real"));
    ASSERT_EQ(::symlink("real", QFile::encodeName(root.filePath("swapped")).constData()), 0);
    int error = 0;
    EXPECT_FALSE(CatalogReader::openFolder(QFile::encodeName(root.filePath("swapped")), &error));
    // Refusing a link can surface as "link not followed" or as "not a folder", so both codes are
    // accepted.
    EXPECT_TRUE(error == ELOOP || error == ENOTDIR) << error;
    EXPECT_FALSE(CatalogReader::openFolder(QFile::encodeName(root.filePath("gone")), &error));
    EXPECT_EQ(error, ENOENT);
    EXPECT_FALSE(CatalogReader::entryOf(QFile::encodeName(root.filePath("gone"))));
    // Unlike openFolder, entryOf accepts a link and describes the link itself.
    const std::optional<CatalogReader::Entry> link =
        CatalogReader::entryOf(QFile::encodeName(root.filePath("swapped")));
    ASSERT_TRUE(link);
    EXPECT_EQ(link->kind, CatalogReader::Kind::Link);
}

TEST(CatalogReader, AFolderReadToItsEndStillOpensItsSubfoldersButNoLinkInPlaceOfOne) {
    QTemporaryDir root;
    ASSERT_TRUE(QDir(root.path()).mkpath("sub/inner"));
    ASSERT_EQ(::symlink("sub", QFile::encodeName(root.filePath("swapped")).constData()), 0);
    std::optional<CatalogReader> parent = CatalogReader::openFolder(QFile::encodeName(root.path()));
    ASSERT_TRUE(parent);
    std::vector<CatalogReader::Entry> batch;
    while (parent->readBulk(batch))
        ;
    EXPECT_FALSE(parent->readBulk(batch)) << "the end stays the end";
    EXPECT_EQ(parent->error(), 0);

    // The subfolder is opened through a parent that has already reached its end, so reading must
    // not use up what openSubfolder needs.
    std::optional<CatalogReader> sub = parent->openSubfolder("sub");
    ASSERT_TRUE(sub);
    ASSERT_TRUE(sub->readBulk(batch));
    ASSERT_EQ(batch.size(), 1u);
    EXPECT_EQ(batch.at(0).name, "inner");
    int error = 0;
    EXPECT_FALSE(parent->openSubfolder("swapped", &error));
    EXPECT_TRUE(error == ELOOP || error == ENOTDIR) << error;
}

} // namespace
