/*
 * Pins down the rules DictionaryFile keeps for a property list that several programs share. A
 * change runs as a callback on the stored values, and the cases check when that leads to a write,
 * which permissions the file then has, and when the file must stay as it is. Damage, links, pipes,
 * a held lock and too large a file are each set up on disk first. Inodes, sizes, bytes and
 * captured trace messages then show what was done.
 */
#include "DictionaryFile.h"
#include "FileLock.h"
#include "FileSizeLimit.h"
#include "PropertyList.h"
#include "SharedFileChecks.h"
#include "SizeBoundCase.h"
#include "TempRoot.h"
#include "TraceCapture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Keeps the permission bits with the set-id and sticky bits and drops the file type, so the result
// compares directly with 0600. A path that does not exist gives 0.
int modeOf(const QString& path) {
    struct stat status {};
    ::stat(QFile::encodeName(path).constData(), &status);
    return int(status.st_mode & 07777);
}

// The callback reports a change even if the value was there already. Whether the file is written
// then depends on the comparison inside change(), which the cases on equal values rely on.
bool setEntry(const DictionaryFile& file, const QString& key, const QVariant& value,
              DictionaryFile::Damaged damaged = DictionaryFile::Damaged::Refuse) {
    return file.change(
        [&](QVariantMap& values) {
            values.insert(key, value);
            return true;
        },
        damaged);
}

// The writer refers to the file, which must outlive it, and has its own copy of the key. A key not
// stored yet reads as -1, which no round can be taken for.
EntryWriter counterWriter(const DictionaryFile& file, const QString& key) {
    return {[&file, key](int round) { return setEntry(file, key, round); },
            [&file, key] { return file.read().value(key, -1).toInt(); }};
}

} // namespace

TEST(DictionaryFile, AChangeKeepsWhatElseIsStoredAndWritesAPrivateFile) {
    TempRoot root;
    const DictionaryFile file(root.path("new/folder/Shared.plist"));
    EXPECT_EQ(file.load().status, DictionaryFile::Status::Missing);
    // Stored by other means than DictionaryFile, as another program would do it. The private
    // permissions checked below must hold after changing such a file too.
    ASSERT_TRUE(PropertyList::write(file.path(), QVariantMap{{"other", "kept"}}));
    ASSERT_TRUE(setEntry(file, "mine", 7));

    EXPECT_EQ(file.read(), (QVariantMap{{"other", "kept"}, {"mine", 7}}));
    EXPECT_EQ(file.load().status, DictionaryFile::Status::Read);
    EXPECT_EQ(modeOf(file.path()), 0600);
    EXPECT_EQ(modeOf(QFileInfo(file.path()).path()), 0700);
}

TEST(DictionaryFile, AChangeThatChangesNothingDoesNotWrite) {
    TempRoot root;
    const DictionaryFile file(root.path("Shared.plist"));
    // The callback's false means "nothing to store", which is a success. It must not leave an
    // empty file where none was.
    ASSERT_TRUE(file.change([](QVariantMap&) { return false; }));
    EXPECT_FALSE(QFileInfo::exists(file.path()));
}

// The file is replaced by a rename when written, so its inode tells whether it was.
TEST(DictionaryFile, ValuesSetAgainAsTheyAreStoredAreNotWrittenAgain) {
    TempRoot root;
    const DictionaryFile file(root.path("Shared.plist"));
    const auto inode = [&file] {
        struct stat status {};
        ::stat(QFile::encodeName(file.path()).constData(), &status);
        return status.st_ino;
    };
    ASSERT_TRUE(setEntry(file, "values", QVariantMap{{"count", 1}, {"names", QVariantList{"a", "b"}}}));
    const ino_t written = inode();
    ASSERT_TRUE(setEntry(file, "values", QVariantMap{{"count", 1}, {"names", QVariantList{"a", "b"}}}));
    EXPECT_EQ(inode(), written) << "nothing changed";

    struct Case {
        const char* name;
        QVariant value;
    };
    // The cases build on one another, each compared with what the one before it stored: 1 becomes
    // 2, then the text "2", then 2.0. The last keeps 2.0 and only turns the list round, so that
    // order alone must count as a change.
    for (const Case& c :
         {Case{"another number", QVariantMap{{"count", 2}, {"names", QVariantList{"a", "b"}}}},
          Case{"a number as text", QVariantMap{{"count", "2"}, {"names", QVariantList{"a", "b"}}}},
          Case{"a real for the integer", QVariantMap{{"count", 2.0}, {"names", QVariantList{"a", "b"}}}},
          Case{"a list of another order", QVariantMap{{"count", 2.0}, {"names", QVariantList{"b", "a"}}}}}) {
        const ino_t before = inode();
        ASSERT_TRUE(setEntry(file, "values", c.value));
        EXPECT_NE(inode(), before) << c.name;
    }
    // The real must come back as a real. Had it been stored as an integer, the step from 2 to 2.0
    // would be lost on the next reading.
    EXPECT_EQ(file.read().value("values").toMap().value("count").typeId(), QMetaType::Double);

    // Read access for others makes the mode 0604. Setting the stored value again must now write
    // after all, as equal values alone do not make the file private.
    ASSERT_TRUE(QFile::setPermissions(file.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
    const ino_t open = inode();
    ASSERT_TRUE(setEntry(file, "values", file.read().value("values")));
    EXPECT_NE(inode(), open) << "a file others may read is written private again";
    EXPECT_EQ(modeOf(file.path()), 0600);
}

TEST(DictionaryFile, AFileThatCannotBeReadIsNeverWrittenOver) {
    for (const FileDamage& damage : propertyListDamages()) {
        TempRoot root;
        const DictionaryFile file(root.path("Shared.plist"));
        damage.apply(file.path());
        // Only a regular file is read for comparison, since opening a pipe that nobody writes to
        // would block the test.
        const QByteArray before = QFileInfo(file.path()).isFile() ? bytesOf(file.path()) : QByteArray();
        TraceCapture trace;

        EXPECT_EQ(file.load().status, DictionaryFile::Status::Unreadable) << damage.name;
        EXPECT_TRUE(file.read().isEmpty()) << damage.name;
        EXPECT_FALSE(setEntry(file, "mine", 1)) << damage.name;
        if (QFileInfo(file.path()).isFile()) {
            EXPECT_EQ(bytesOf(file.path()), before) << damage.name;
        }
        EXPECT_TRUE(trace.contains("could not be read")) << damage.name;
    }
}

TEST(DictionaryFile, AFreshStartSetsTheDamagedFileAside) {
    for (const FileDamage& damage : propertyListDamages()) {
        // A pipe is not set aside even for a fresh start; the next case covers it.
        if (QByteArray(damage.name) == "a pipe")
            continue;
        TempRoot root;
        const DictionaryFile file(root.path("Shared.plist"));
        damage.apply(file.path());
        const qint64 size = QFileInfo(file.path()).size();

        ASSERT_TRUE(setEntry(file, "mine", 1, DictionaryFile::Damaged::StartAfresh)) << damage.name;
        // Nothing is carried over from the damaged file: the new one holds just this entry.
        EXPECT_EQ(file.read(), (QVariantMap{{"mine", 1}})) << damage.name;
        EXPECT_EQ(QFileInfo(file.path() + ".damaged").size(), size) << damage.name;
    }
}

TEST(DictionaryFile, APipeIsNeitherWrittenOverNorMoved) {
    TempRoot root;
    const DictionaryFile file(root.path("Shared.plist"));
    // Relies on the pipe being the last entry of propertyListDamages(). A damage added after it
    // would make this case test something else.
    propertyListDamages().last().apply(file.path());
    EXPECT_FALSE(setEntry(file, "mine", 1, DictionaryFile::Damaged::StartAfresh));
    EXPECT_FALSE(QFileInfo(file.path()).isFile());
    EXPECT_FALSE(QFileInfo::exists(file.path() + ".damaged"));
}

TEST(DictionaryFile, ALinkAndTheFileBehindItStayAsTheyAre) {
    TempRoot root;
    const QString target = root.path("Elsewhere.plist");
    ASSERT_TRUE(PropertyList::write(target, QVariantMap{{"theirs", 1}}));
    const QByteArray before = bytesOf(target);
    const DictionaryFile file(root.path("Shared.plist"));
    ASSERT_TRUE(QFile::link(target, file.path()));

    EXPECT_FALSE(setEntry(file, "mine", 1));
    // StartAfresh is no way round the rule: a link is neither replaced nor set aside, whatever the
    // caller allows for damage.
    EXPECT_FALSE(setEntry(file, "mine", 1, DictionaryFile::Damaged::StartAfresh));
    EXPECT_TRUE(QFileInfo(file.path()).isSymLink());
    EXPECT_EQ(bytesOf(target), before);
}

TEST(DictionaryFile, TwoWritersAtOnceLoseNoChange) {
    TempRoot root;
    const DictionaryFile file(root.path("Shared.plist"));
    // Each writer counts under its own key, so a write based on values read too early would put
    // the other key back to an older round.
    EXPECT_EQ(
        lostUpdatesOfTwoWriters(counterWriter(file, "mine"), counterWriter(file, "theirs")).toStdString(),
        "");
}

TEST(DictionaryFile, ALockHeldElsewhereEndsTheChangeUnwritten) {
    TempRoot root;
    // A wait of 200 ms for the lock keeps the case short, as the lock is held until the end and
    // the wait must run out.
    const DictionaryFile file(root.path("Shared.plist"), std::chrono::milliseconds(200));
    FileLock other(file.path());
    ASSERT_TRUE(other.tryLock());
    QString error;
    // The callback asks for a write, so the false result can only come from the lock. The reason
    // is handed back through the error text.
    EXPECT_FALSE(file.change([](QVariantMap&) { return true; }, DictionaryFile::Damaged::Refuse, &error));
    EXPECT_TRUE(error.contains("Lock still held")) << error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(file.path()));
}

// The size is checked before a byte is read: a shared file larger than any of them (a damaged
// one of 50 MB, or a sound one padded past the bound) is refused unread and never written over.
TEST(DictionaryFile, AFileLargerThanAnySharedFileIsRefusedUnreadAndNeverWrittenOver) {
    for (const SizeBoundCase& c : SizeBoundCase::around(FileSizeLimit::kSharedFile)) {
        SCOPED_TRACE(c.name);
        TempRoot root;
        const DictionaryFile shared(root.path("Shared.plist"));
        ASSERT_TRUE(PropertyList::write(shared.path(), QVariantMap{{"kept", 1}}));
        ASSERT_TRUE(c.grow(shared.path()));

        TraceCapture trace;
        // Within the bound the grown file must still read as before. Beyond it the result is
        // empty, as for an unreadable file.
        EXPECT_EQ(shared.read(), (c.read ? QVariantMap{{"kept", 1}} : QVariantMap()));
        if (c.read)
            continue;
        // The message names the real size, which tells a refusal for size from one for damaged
        // contents.
        EXPECT_TRUE(trace.contains(QString("is of %1 bytes, larger than any such file").arg(c.size)));
        EXPECT_FALSE(setEntry(shared, "mine", 1));
        // The same size as before shows that the refused change did not replace the file with a
        // small one.
        EXPECT_EQ(QFileInfo(shared.path()).size(), c.size);
    }
}
