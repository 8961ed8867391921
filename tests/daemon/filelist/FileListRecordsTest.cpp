#include "FileListWorld.h"

#include "FileListService.h"
#include "LDBListingSession.h"
#include "NVDatabaseWrapper.h"
#include "PropertyList.h"
#include "TSLocalizedString.h"
#include "tessaryExtension.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

constexpr double kMegabyte = 1048576.0;

class QuotaFromFileList : public testing::Test {
protected:
    QuotaFromFileList() { world.controller().fileListService().setLDBUserName("alice"); }

    QString quotaPath() const { return TSLocalizedString("UserDetailsPath").replace("%@", "alice"); }
    void storeQuota(const QVariant& total, const QVariant& used) {
        QDir().mkpath(QFileInfo(quotaPath()).path());
        PropertyList::write(quotaPath(), QVariantMap{{"TOTALQUOTASIZE", total}, {"USEDQUOTASIZE", used}});
    }
    double storedUsed() {
        return world.controller()
            .fileListService()
            .getQuotaDetailsForUser("alice")
            .value("USEDQUOTASIZE")
            .toDouble();
    }
    void writeSizes(const QList<qint64>& sizes) {
        NVDatabaseWrapper master;
        ASSERT_TRUE(master.initializeDatabaseAtPath(world.databaseFolder("alice"), "alice", 1));
        master.beginTransaction();
        for (int i = 0; i < sizes.size(); ++i)
            ASSERT_TRUE(master.insertRecord(
                {QString("\\\\f%1").arg(i), "d", sizes.at(i), "NA", "NA", false, "b", "NA"}, false, 1));
        master.commitTransaction();
        master.closeDatabase();
    }
    QString temporaryFolder() const { return TSLocalizedString("LDBTempFolderPath").replace("%@", "alice"); }

    FileListWorld world;
};

} // namespace

// The sum writes the used figure only: the total stays as stored when it writes, in the form it
// was stored in, so a total stored while the sum ran is never put back to the one read before.
TEST_F(QuotaFromFileList, LeavesTheStoredTotalAsItIs) {
    writeSizes({qint64(kMegabyte)});
    const QString total = tessaryExtension::encryptedString("1.00");
    storeQuota(total, tessaryExtension::encryptedString("7.000000"));
    world.controller().fileListService().updateLDBforSize();
    EXPECT_DOUBLE_EQ(storedUsed(), 1);
    EXPECT_EQ(PropertyList::readDictionary(quotaPath()).value("TOTALQUOTASIZE").toString(), total);
}

// The stored used quota is megabytes; the file list holds bytes. Recomputing twice gives the
// same figure, whatever was stored before.
TEST_F(QuotaFromFileList, KeepsOneUnitAcrossRuns) {
    writeSizes({2 * qint64(kMegabyte), qint64(kMegabyte) / 2});
    storeQuota(tessaryExtension::encryptedString("500.000000"),
               tessaryExtension::encryptedString("123.000000"));
    world.controller().fileListService().updateLDBforSize();
    EXPECT_DOUBLE_EQ(storedUsed(), 2.5);
    world.controller().fileListService().updateLDBforSize();
    EXPECT_DOUBLE_EQ(storedUsed(), 2.5);
    EXPECT_DOUBLE_EQ(world.controller()
                         .fileListService()
                         .getQuotaDetailsForUser("alice")
                         .value("TOTALQUOTASIZE")
                         .toDouble(),
                     500);
    // Stored scrambled as "%lf" text.
    EXPECT_EQ(tessaryExtension::decryptedString(
                  PropertyList::readDictionary(quotaPath()).value("USEDQUOTASIZE").toString()),
              "2.500000");
    EXPECT_FALSE(QFileInfo::exists(temporaryFolder()));
}

TEST_F(QuotaFromFileList, PendingJournalsCountWithoutTouchingTheMasterOrThem) {
    writeSizes({qint64(kMegabyte)});
    world.writeJournal("alice", {"\\\\journal\\a", "\\\\journal\\b"});
    const QString master = world.masterPath("alice");
    QFile masterFile(master);
    ASSERT_TRUE(masterFile.open(QIODevice::ReadOnly));
    const QByteArray masterBytes = masterFile.readAll();
    masterFile.close();
    const QStringList journals = world.journals("alice", ".ibt");
    ASSERT_EQ(journals.size(), 1);

    world.controller().fileListService().updateLDBforSize();

    // The journal's two rows of 3 bytes count; the file keeps six decimals.
    EXPECT_NEAR(storedUsed(), (kMegabyte + 6) / kMegabyte, 1e-6);
    ASSERT_TRUE(masterFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(masterFile.readAll(), masterBytes);
    EXPECT_EQ(world.journals("alice", ".ibt"), journals);
    EXPECT_FALSE(QFileInfo::exists(temporaryFolder()));
}

TEST_F(QuotaFromFileList, ANegativeOrMissingFigureReadsAsZeroAndNoMasterChangesNothing) {
    storeQuota(100.0, tessaryExtension::encryptedString("-5.000000"));
    EXPECT_DOUBLE_EQ(storedUsed(), 0);
    world.controller().fileListService().updateLDBforSize();
    EXPECT_EQ(tessaryExtension::decryptedString(
                  PropertyList::readDictionary(quotaPath()).value("USEDQUOTASIZE").toString()),
              "-5.000000");
    QFile::remove(quotaPath());
    EXPECT_EQ(world.controller().fileListService().getQuotaDetailsForUser("alice"),
              (QVariantMap{{"TOTALQUOTASIZE", 0.0}, {"USEDQUOTASIZE", 0.0}}));
}

namespace {

// The paths a delete request carries, decoded as the service decodes them.
QStringList pathsOf(const QString& url) {
    QStringList paths;
    const QUrlQuery query(QUrl(url, QUrl::StrictMode));
    for (int number = 1; query.hasQueryItem(QString("path%1").arg(number)); ++number) {
        QString path = query.queryItemValue(QString("path%1").arg(number), QUrl::FullyDecoded);
        paths << path.replace("plus_encode_mac", "+").replace("and_encode_mac", "&");
    }
    return paths;
}

} // namespace

TEST(DeleteRequests, EveryPathArrivesExactlyAndRequestsStayWithinTheirLimits) {
    QStringList paths;
    for (int i = 0; i < 60; ++i)
        paths << QString::fromUtf8("/d/a+b&c#d%e 日本's %1.txt").arg(i);
    paths << "/refused;path"
          << "/refused=path"
          << ".";
    const QStringList urls = FileListService::urlForUser("al ice", "p&ss#w=rd+", "host:8443", paths, 8000);
    ASSERT_EQ(urls.size(), 3);
    QStringList carried;
    for (const QString& url : urls) {
        EXPECT_LT(url.size(), 8000);
        EXPECT_TRUE(
            url.startsWith("https://host:8443/cgi-bin/delete_mac_long_1206.cgi?user=al%20ice&password="));
        const QUrlQuery query(QUrl(url, QUrl::StrictMode));
        EXPECT_EQ(query.queryItemValue("password", QUrl::FullyDecoded), "p&ss#w=rd+");
        EXPECT_LE(pathsOf(url).size(), 25);
        carried += pathsOf(url);
    }
    EXPECT_EQ(carried, paths.mid(0, 60));
}

TEST(DeleteRequests, ShortRequestsSplitByLengthAndAPathTooLongForAnyIsLeftOut) {
    const QString longPath = "/" + QString(300, 'x');
    const QStringList urls = FileListService::urlForUser(
        "u", "p", "h", {"/a", QString("/" + QString(120, 'b')), longPath, "/c"}, 200, true);
    QStringList carried;
    for (const QString& url : urls) {
        EXPECT_LT(url.size(), 200);
        EXPECT_TRUE(url.startsWith("https://h/cgi-bin/delete_mac_1206.cgi?"));
        carried += pathsOf(url);
    }
    EXPECT_EQ(carried, (QStringList{"/a", "/" + QString(120, 'b'), "/c"}));
}

TEST(ListingRequests, APresenceReplyCountsOnlyAsWordColonYes) {
    struct Case {
        QByteArray reply;
        bool yes;
    };
    for (const Case& c :
         {Case{"filelist:yes", true}, Case{"  filelist:yes\n", true}, Case{"a:yes:more", true},
          Case{"yes", false}, Case{"filelist: yes", false}, Case{"filelist:no", false}, Case{"", false},
          Case{":", false}, Case{"filelist:YES", false}})
        EXPECT_EQ(LDBListingSession::isPresenceYes(c.reply), c.yes) << c.reply.toStdString();
}

TEST(ListingRequests, ValuesAreEncodedAndThePasswordNeverReachesTheToolsArguments) {
    LDBListingSession::Settings settings;
    settings.accountUser = "al&ice";
    settings.password = "p#ss&word=+";
    settings.listingHost = "web:8443";
    settings.deleteHost = "dav";
    settings.storageServer = "store";
    settings.port = "873";
    const QUrlQuery listing(LDBListingSession::listingRequestUrl(settings));
    EXPECT_EQ(LDBListingSession::listingRequestUrl(settings).path(),
              "/cgi-bin/localdb_list_files_server_long.cgi");
    EXPECT_EQ(listing.queryItemValue("user", QUrl::FullyDecoded), "al&ice");
    EXPECT_EQ(listing.queryItemValue("passwd", QUrl::FullyDecoded), "p#ss&word=+");
    EXPECT_EQ(LDBListingSession::deleteListingFilesUrl(settings).host(), "dav");
    EXPECT_EQ(QUrlQuery(LDBListingSession::presenceUrl(settings, 2)).queryItemValue("num"), "2");
    settings.isW2 = true;
    EXPECT_EQ(LDBListingSession::listingRequestUrl(settings).path(),
              "/cgi-bin/localdb_list_files_server.cgi");
    const QStringList arguments = LDBListingSession::downloadArguments(settings);
    EXPECT_TRUE(arguments.filter("p#ss").isEmpty());
    EXPECT_EQ(arguments.at(arguments.size() - 2), "al&ice@store::tessary/");
    EXPECT_TRUE(arguments.contains("--port=873"));
}
