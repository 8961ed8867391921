/*
 * Checks how QuotaFile reads, replaces and adds to an account's total and used space in a property
 * list. store() sets the figures, addUsed() changes the used space by an amount, and read() gives
 * both back with a mark for figures that cannot be right. Several programs may write the file, so
 * the tests also cover other number formats, damage, links and two writers at once. Unlike a used
 * figure below zero, which counts as 0, an impossible figure is refused.
 */
#include "QuotaFile.h"
#include "PropertyList.h"
#include "SharedFileChecks.h"
#include "TempRoot.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

#include <memory>

namespace {

// A quota file as the programs store it: each figure the scrambled text of the number with six
// decimals (2048.000000 and 12.500000 megabytes).
const QByteArray kStoredQuota = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>TOTALQUOTASIZE</key>
	<string>d`hp\``````</string>
	<key>USEDQUOTASIZE</key>
	<string>bd\j`````</string>
</dict>
</plist>
)";

} // namespace

TEST(QuotaFile, AFileInTheStoredFormatGivesItsFigures) {
    TempRoot root;
    const QString path = root.path("alice/UserDetails.plist");
    writeBytes(path, kStoredQuota);
    EXPECT_EQ(QuotaFile(path).read(), (QuotaFile::Figures{2048, 12.5}));
}

TEST(QuotaFile, FiguresOlderWritersLeftReadAsWell) {
    TempRoot root;
    const QString path = root.path("UserDetails.plist");
    // The same two figures as decimals, whole numbers, plain text and the stored form, and last
    // with no figures at all. A used space below zero reads as 0: "-3" gives 0.
    const struct {
        QVariant total;
        QVariant used;
        QuotaFile::Figures figures;
    } cases[] = {{1024.0, 100.5, {1024, 100.5}},
                 {qint64(500), qint64(12), {500, 12}},
                 {"300.25", "-3", {300.25, 0}},
                 {QuotaFile::storedFigure(70), QuotaFile::storedFigure(-5), {70, 0}},
                 {QVariant(), QVariant(), {0, 0}}};
    for (const auto& test : cases) {
        QVariantMap stored;
        // An invalid total leaves out both keys, so the last case writes an empty dictionary.
        if (test.total.isValid())
            stored = {{"TOTALQUOTASIZE", test.total}, {"USEDQUOTASIZE", test.used}};
        ASSERT_TRUE(PropertyList::write(path, stored));
        EXPECT_EQ(QuotaFile(path).read(), test.figures) << test.total.toString().toStdString();
    }
}

TEST(QuotaFile, FiguresAreStoredScrambledWithSixDecimals) {
    TempRoot root;
    const QString path = root.path("alice/UserDetails.plist");
    const QuotaFile quota(path);
    ASSERT_TRUE(quota.store(2048, 12.5));
    EXPECT_EQ(PropertyList::readDictionary(path),
              (QVariantMap{{"TOTALQUOTASIZE", "d`hp\\``````"}, {"USEDQUOTASIZE", "bd\\j`````"}}));
    // The hexadecimal mask covers the group's and everyone else's permission flags, so only the
    // owner may have access.
    EXPECT_EQ(QFileInfo(path).permissions() & 0x0077, 0);
}

TEST(QuotaFile, EachWriteChangesOnlyWhatItIsFor) {
    TempRoot root;
    const QString path = root.path("UserDetails.plist");
    const QuotaFile quota(path);
    ASSERT_TRUE(quota.store(std::nullopt, 40));
    EXPECT_EQ(PropertyList::readDictionary(path).keys(), QStringList{"USEDQUOTASIZE"})
        << "no total is made up";
    ASSERT_TRUE(PropertyList::write(path, QVariantMap{{"TOTALQUOTASIZE", 1000.0}, {"USEDQUOTASIZE", 10.0}}));
    // Without a total, only the used space is written, and -2 becomes 0. The total keeps even its
    // form, the plain number 1000.0.
    ASSERT_TRUE(quota.store(std::nullopt, -2));
    EXPECT_EQ(PropertyList::readDictionary(path).value("TOTALQUOTASIZE"), 1000.0);
    EXPECT_EQ(quota.read(), (QuotaFile::Figures{1000, 0}));
    // The used space goes from 0 to 2.5, and adding -50 stops at 0 instead of reaching -47.5.
    // Adding 7 then gives 7; had the negative sum been kept, it would give -40.5, which reads as
    // 0.
    ASSERT_TRUE(quota.addUsed(2.5));
    ASSERT_TRUE(quota.addUsed(-50));
    EXPECT_EQ(quota.read(), (QuotaFile::Figures{1000, 0}));
    ASSERT_TRUE(quota.addUsed(7));
    EXPECT_EQ(quota.read(), (QuotaFile::Figures{1000, 7}));
}

TEST(QuotaFile, ADamagedFileGivesZerosAndIsNeverWrittenOver) {
    for (const FileDamage& damage : propertyListDamages()) {
        TempRoot root;
        const QString path = root.path("UserDetails.plist");
        damage.apply(path);
        const qint64 size = QFileInfo(path).size();
        const QuotaFile quota(path);
        EXPECT_EQ(quota.read(), QuotaFile::Figures{}) << damage.name;
        // Both ways of writing refuse, since the figures in the file cannot be taken over. The
        // unchanged size shows that the damaged file stays in its place.
        EXPECT_FALSE(quota.store(100, 1)) << damage.name;
        EXPECT_FALSE(quota.addUsed(1)) << damage.name;
        EXPECT_EQ(QFileInfo(path).size(), size) << damage.name;
    }
}

TEST(QuotaFile, ALinkAndTheFileBehindItStayAsTheyAre) {
    TempRoot root;
    const QString target = root.path("Elsewhere.plist");
    writeBytes(target, kStoredQuota);
    const QString path = root.path("UserDetails.plist");
    ASSERT_TRUE(QFile::link(target, path));
    // Adding has to read the old figure first, and it is refused here although the file behind the
    // link reads well.
    EXPECT_FALSE(QuotaFile(path).addUsed(1));
    EXPECT_TRUE(QFileInfo(path).isSymLink());
    EXPECT_EQ(bytesOf(target), kStoredQuota);
}

TEST(QuotaFile, TwoProgramsAddingAtOnceLoseNoMegabyte) {
    TempRoot root;
    const QuotaFile quota(root.path("UserDetails.plist"));
    // On a loaded machine a writer may give up on the lock after its wait and change nothing, as
    // it should; every add that was made must be in the file.
    std::atomic<int> added = 0;
    const auto addMany = [&quota, &added] {
        // Only adds that report success are counted. The counter is atomic because both threads
        // raise it.
        for (int round = 0; round < 200; ++round)
            added += quota.addUsed(1) ? 1 : 0;
    };
    std::unique_ptr<QThread> other(QThread::create(addMany));
    other->start();
    addMany();
    // The other thread uses this function's locals by reference, so it must end before they go.
    // The count and the file are final only after this.
    other->wait();
    // One thread can make 200 adds at most, so a higher count proves that both got some through.
    // Each adds 1, so the used space must equal the count exactly.
    EXPECT_GT(added.load(), 200);
    EXPECT_EQ(quota.read().used, added.load());
}

// A figure no account can have is refused and the file keeps what it held; one an older version
// stored reads as none and marks the figures damaged, so that the account is asked again.
TEST(QuotaFile, AFigureNoAccountCanHaveIsNeverStoredAndReadsAsNone) {
    TempRoot root;
    const QString path = root.path("UserDetails.plist");
    const QuotaFile quota(path);
    ASSERT_TRUE(quota.store(1000, 10));
    const QByteArray before = bytesOf(path);
    // NaN needs care in a range check: every ordering comparison with it is false, so testing only
    // for "too large" would let it through.
    const double impossible[] = {std::nan(""), INFINITY, 9.5e16, QuotaFile::kLargestFigure * 2};
    for (const double figure : impossible) {
        SCOPED_TRACE(figure);
        EXPECT_FALSE(quota.store(std::nullopt, figure));
        EXPECT_FALSE(quota.store(figure, 10));
        EXPECT_FALSE(quota.addUsed(figure));
        // The same figures as text arrive as "nan", "inf" or with an exponent, such as "9.5e+16",
        // and must be refused in that form too.
        EXPECT_FALSE(quota.storeTotalText(QString::number(figure)));
    }
    // A negative used space is raised to 0, but a negative total is an error and fails the whole
    // call.
    EXPECT_FALSE(quota.store(-5120, 10)) << "a total below zero";
    EXPECT_EQ(bytesOf(path), before);
    EXPECT_EQ(quota.read(), (QuotaFile::Figures{1000, 10}));
    // The limit itself is allowed; only what lies above it is refused.
    ASSERT_TRUE(quota.store(QuotaFile::kLargestFigure, QuotaFile::kLargestFigure))
        << "the largest is possible";

    // Written past QuotaFile, since store() would refuse the second figure.
    ASSERT_TRUE(PropertyList::write(path, QVariantMap{{"TOTALQUOTASIZE", QuotaFile::storedFigure(1000)},
                                                      {"USEDQUOTASIZE", QuotaFile::storedFigure(9.5e16)}}));
    // Only the impossible figure becomes 0; the total beside it is still given. The last member is
    // the damage mark, which the successful add below takes away again, counting from 0 to 30.
    EXPECT_EQ(quota.read(), (QuotaFile::Figures{1000, 0, true}));
    ASSERT_TRUE(quota.addUsed(30)) << "the used space starts afresh from what is added";
    EXPECT_EQ(quota.read(), (QuotaFile::Figures{1000, 30}));
    // The other way round: the total is no number and reads as 0, while the used space of 5 is
    // kept.
    ASSERT_TRUE(PropertyList::write(path, QVariantMap{{"TOTALQUOTASIZE", "NaN"}, {"USEDQUOTASIZE", 5.0}}));
    EXPECT_EQ(quota.read(), (QuotaFile::Figures{0, 5, true}));
}
