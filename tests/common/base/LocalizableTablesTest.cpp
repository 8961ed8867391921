#include "HostPaths.h"
#include "PropertyList.h"
#include "TempRoot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

const QStringList kBrands = {"norvane", "tessary"};

QString tablePath(const QString& brand) {
    return QStringLiteral(NORVANE_SOURCE_RESOURCES) + "/" + brand + "/Localizable.plist";
}

// The keys in the order the file lists them.
QStringList keysOf(const QString& brand) {
    QFile file(tablePath(brand));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList keys;
    static const QRegularExpression key("<key>([^<]*)</key>");
    for (auto it = key.globalMatch(QString::fromUtf8(file.readAll())); it.hasNext();)
        keys << it.next().captured(1);
    return keys;
}

// A key missing from one brand's table is looked up as its own name there, and a path made of
// a key's name lands in the working folder: both tables carry every key.
TEST(LocalizableTables, BothBrandsCarryTheSameKeysInOrder) {
    const QStringList norvane = keysOf("norvane");
    ASSERT_FALSE(norvane.isEmpty());
    EXPECT_EQ(keysOf("tessary"), norvane);
    EXPECT_TRUE(std::adjacent_find(norvane.cbegin(), norvane.cend(), std::greater_equal<QString>()) ==
                norvane.cend())
        << "in strictly rising order";
    for (const char* monitorKey : {"ApplicationAlternateIcon", "ApplicationExecName", "ApplicationExecPath",
                                   "ApplicationIcon", "InstallerDownloadLink", "MonitorBusName",
                                   "VersionCheckHost", "WebmanagementFilePath", "WebmanagementFilePathTemp"})
        EXPECT_TRUE(norvane.contains(monitorKey)) << monitorKey;
}

// Pausing writes "-1" into the throttle file of the account's kind and into "NVThrottleB.txt"
// beside it, and "1" into "pause.txt" beside the Orka file. A classic account's throttle file
// must be a file of its own in that folder, never the folder itself.
TEST(LocalizableTables, TheClassicThrottleFileLiesBesideTheOtherThrottleFiles) {
    TempRoot root;
    for (const QString& brand : kBrands) {
        const QVariantMap table = PropertyList::readDictionary(tablePath(brand));
        const auto pathOf = [&](const char* key) {
            return QDir::cleanPath(HostPaths::expand(table.value(key).toString().replace("%@", "alice")));
        };
        const QString classic = pathOf("BandwidthThrottleFilePath");
        const QString orka = pathOf("BandwidthThrottleFilePathForOrka");
        const QString scheduler = pathOf("SchedulerBandwidthThrottleFilePath");
        const QString folder = QFileInfo(orka).path();
        EXPECT_EQ(QFileInfo(classic).path(), folder) << brand.toStdString();
        EXPECT_EQ(QFileInfo(scheduler).path(), folder) << brand.toStdString();
        const QStringList files = {classic, orka, scheduler, folder + "/NVThrottleB.txt",
                                   folder + "/pause.txt"};
        EXPECT_EQ(QSet<QString>(files.cbegin(), files.cend()).size(), files.size())
            << files.join(", ").toStdString();
    }
}

// The login stores an Orka account's private key under EncKeyPath; the daemon, the upload jobs
// and the file-list runs read it from the user's folder of the application root. Any other
// file leaves every scheduled backup of the account without its key.
TEST(LocalizableTables, TheStoredPrivateKeyIsTheFileTheRunsRead) {
    TempRoot root;
    for (const QString& brand : kBrands) {
        const QVariantMap table = PropertyList::readDictionary(tablePath(brand));
        const auto pathOf = [&](const char* key) {
            return QDir::cleanPath(HostPaths::expand(table.value(key).toString().replace("%@", "alice")));
        };
        EXPECT_EQ(pathOf("EncKeyPath"), pathOf("ApplicationRootFolderPath") + "/alice/K7M3Q9T2W5X1Z4B8")
            << brand.toStdString();
    }
}

// The transfer tool's size run is told only the source list; it writes the request list, the
// increment list and the size ("ListA", "IncrementListA", "SizeA" for "-j", "B" for "-J") beside
// it. A configured path anywhere else is a file no one writes, and the quota trim never cuts.
TEST(LocalizableTables, TheSizeRunsFilesLieBesideEachProgramsSourceLists) {
    TempRoot root;
    struct Program {
        const char* sources[2];
        const char* prefix;
    };
    const Program programs[] = {
        {{"SourceAFilePath", "SourceBFilePath"}, "InteractiveBackupRequest"},
        {{"SchedulerSourceAFilePath", "SchedulerSourceBFilePath"}, "ScheduleBackupRequest"}};
    for (const QString& brand : kBrands) {
        const QVariantMap table = PropertyList::readDictionary(tablePath(brand));
        const auto pathOf = [&](const QString& key) {
            return QDir::cleanPath(HostPaths::expand(table.value(key).toString().replace("%@", "alice")));
        };
        for (const Program& program : programs) {
            for (int side = 0; side < 2; ++side) {
                const QString folder = QFileInfo(pathOf(program.sources[side])).path();
                const QString letter = side == 0 ? "A" : "B";
                for (const char* file : {"List", "IncrementList", "Size"})
                    EXPECT_EQ(pathOf(program.prefix + QString(file) + letter), folder + "/" + file + letter)
                        << brand.toStdString() << " " << program.prefix << file << letter.toStdString();
            }
        }
    }
}

} // namespace
