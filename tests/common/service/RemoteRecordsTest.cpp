#include "FolderSizeData.h"
#include "RemoteListingData.h"
#include "SearchData.h"
#include "TSSYNCParser.h"
#include "VersionData.h"

#include <gtest/gtest.h>

#include <QList>
#include <QPair>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace {

using Attributes = QList<QPair<QString, QString>>;

// One record kind: how to make it, every attribute it knows, and its text fields as read
// through its getters (in declaration order), so one table checks every record alike.
struct RecordKind {
    const char* name;
    std::function<std::unique_ptr<DataHandler>()> make;
    QStringList attributes;
    std::function<QStringList(const DataHandler&)> fields;
};

template <typename Record> std::function<std::unique_ptr<DataHandler>()> maker() {
    return [] { return std::make_unique<Record>(); };
}

std::vector<RecordKind> recordKinds() {
    return {
        {"RemoteListingData",
         maker<RemoteListingData>(),
         {"perm", "restype", "size", "file_ver", "ver", "mod_time", "lmd", "fname", "resname"},
         [](const DataHandler& handler) {
             const auto& r = static_cast<const RemoteListingData&>(handler);
             return QStringList{r.Permissions(), r.FileSize(), r.Version(), r.ModifiedDateTime(),
                                r.FileName()};
         }},
        {"SearchData",
         maker<SearchData>(),
         {"mod_time", "size", "file_ver", "in_trash", "fname", "perm"},
         [](const DataHandler& handler) {
             const auto& r = static_cast<const SearchData&>(handler);
             return QStringList{r.ModifiedTime(), r.FileSize(), r.FileVersion(),
                                r.InTrash(),      r.FilePath(), r.Permissions()};
         }},
        {"VersionData",
         maker<VersionData>(),
         {"mod_time", "size", "ver"},
         [](const DataHandler& handler) {
             const auto& r = static_cast<const VersionData&>(handler);
             return QStringList{r.fileName(), r.LMD(), r.size(), r.version()};
         }},
        {"FolderSizeData",
         maker<FolderSizeData>(),
         {"folder_size", "files_count"},
         [](const DataHandler& handler) {
             const auto& r = static_cast<const FolderSizeData&>(handler);
             return QStringList{r.folderSize(), r.totalFilesCount()};
         }},
    };
}

// Every attribute the record knows, each with a value of its own ("12" for numbers).
void fillEveryAttribute(DataHandler& record, const QStringList& attributes) {
    for (const QString& attribute : attributes)
        record.Data(QStringLiteral("12"), attribute);
}

TEST(RemoteRecords, ClearDataLeavesEveryFieldNull) {
    for (const RecordKind& kind : recordKinds()) {
        SCOPED_TRACE(kind.name);
        const auto record = kind.make();
        fillEveryAttribute(*record, kind.attributes);
        record->ClearData();
        for (const QString& field : kind.fields(*record))
            EXPECT_TRUE(field.isNull()) << field.toStdString();
    }
}

TEST(RemoteRecords, ClearDataAlsoForgetsWhatTheOwnerSet) {
    VersionData version;
    fillEveryAttribute(version, {"mod_time", "size", "ver"});
    version.setFileName("/Users/a/b.txt");
    version.setSize("12 KB");
    version.setVersionID(3);
    version.ClearData();
    EXPECT_TRUE(version.fileName().isNull());
    EXPECT_TRUE(version.size().isNull());
    EXPECT_FALSE(version.versionID().has_value());
    EXPECT_EQ(version.SizeinBytes(), 0.0);
}

TEST(RemoteRecords, UnknownAttributesChangeNothing) {
    const QStringList unknown{"", "name", "FNAME", "fname ", "quota_used", "trf_rate", "op"};
    for (const RecordKind& kind : recordKinds()) {
        SCOPED_TRACE(kind.name);
        const auto record = kind.make();
        fillEveryAttribute(*record, kind.attributes);
        const QStringList before = kind.fields(*record);
        for (const QString& attribute : unknown)
            record->Data(QStringLiteral("changed"), attribute);
        EXPECT_EQ(kind.fields(*record), before);

        const auto empty = kind.make();
        for (const QString& attribute : unknown)
            empty->Data(QStringLiteral("changed"), attribute);
        for (const QString& field : kind.fields(*empty))
            EXPECT_TRUE(field.isNull()) << field.toStdString();
    }
}

// The listing's fields that answer to two names: whichever comes later in a line is kept.
TEST(RemoteRecords, ListingNamesOfOneFieldTheLaterWins) {
    struct Case {
        const char* first;
        const char* second;
        std::function<QString(const RemoteListingData&)> field;
    };
    const std::vector<Case> cases{
        {"lmd", "mod_time", &RemoteListingData::ModifiedDateTime},
        {"mod_time", "lmd", &RemoteListingData::ModifiedDateTime},
        {"perm", "restype", &RemoteListingData::Permissions},
        {"restype", "perm", &RemoteListingData::Permissions},
        {"file_ver", "ver", &RemoteListingData::Version},
        {"ver", "file_ver", &RemoteListingData::Version},
        {"fname", "resname", &RemoteListingData::FileName},
        {"resname", "fname", &RemoteListingData::FileName},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " then " + c.second);
        RemoteListingData record;
        record.Data("earlier", c.first);
        EXPECT_EQ(c.field(record), "earlier");
        record.Data("later", c.second);
        EXPECT_EQ(c.field(record), "later");
    }
}

// A listing line of either form reaches the record's fields through the parser.
TEST(RemoteRecords, ListingLinesThroughTheParser) {
    struct Case {
        const char* line;
        QStringList fields;
    };
    const std::vector<Case> cases{
        {R"(<item restype="D" size="0" ver="1" lmd="2024-05-01 10:00:00" resname="A&amp;B"/>)",
         {"D", "0", "1", "2024-05-01 10:00:00", "A&B"}},
        {R"(<item perm="-" size="42" file_ver="3" mod_time="2024-05-02" fname="é 中.txt"/>)",
         {"-", "42", "3", "2024-05-02", "é 中.txt"}},
        {"[d][4096][1][2024-05-03][Documents]", {"d", "4096", "1", "2024-05-03", "Documents"}},
    };
    RemoteListingData record;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ASSERT_EQ(TSSYNCParser::ParseLineStr(QString::fromUtf8(c.line), record, 2), 0);
        EXPECT_EQ((QStringList{record.Permissions(), record.FileSize(), record.Version(),
                               record.ModifiedDateTime(), record.FileName()}),
                  c.fields);
    }
}

TEST(RemoteRecords, VersionSizeIsReadAsANumber) {
    struct Case {
        const char* text;
        double bytes;
    };
    const std::vector<Case> cases{
        {"1024", 1024.0},       {"0", 0.0},   {"  512", 512.0}, {"1.5e3", 1500.0},
        {"2048 bytes", 2048.0}, {"abc", 0.0}, {"", 0.0},        {"-7", -7.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        VersionData record;
        record.Data(c.text, "size");
        EXPECT_EQ(record.SizeinBytes(), c.bytes);
        EXPECT_TRUE(record.size().isNull());
    }
}

} // namespace
