#include "KeyedArchive.h"
#include "MyExtensions.h"
#include "PropertyList.h"
#include "SchedulesArchive.h"
#include "TempRoot.h"
#include "TraceCapture.h"
#include "tessaryExtension.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>

namespace {

QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct Writer {
    const char* name;
    // Writes the state file at the path; the writer's result.
    std::function<bool(const QString&)> write;
};

QVariantList oneSchedule() {
    return {QVariant::fromValue(NorvaneScheduleItem().encodeWithCoder())};
}

// Every way the programs write a state file. A state file that is a symbolic link to another
// file of the user's (made by mistake, or by someone who wants that file destroyed) leaves both
// the link and the user's file as they are, and the refusal is traced.
TEST(StateFileLinks, NoWriterReplacesTheFileALinkPointsAt) {
    const QList<Writer> writers = {
        {"text state file", [](const QString& path) { return tessaryExtension::saveToFile("1", path); }},
        {"property list",
         [](const QString& path) {
             return PropertyList::write(path, QVariantMap{{"a", 1}});
         }},
        {"changed property list",
         [](const QString& path) {
             return PropertyList::changeDictionary(path, [](QVariantMap& map) {
                 map.insert("a", 1);
                 return true;
             });
         }},
        {"keyed archive",
         [](const QString& path) { return KeyedArchive::writeArray(path, "Schedules", oneSchedule()); }},
        {"archived array",
         [](const QString& path) {
             return MyExtensions::writeToArchivedFile(oneSchedule(), path, "Schedules");
         }},
        {"Schedules archive written",
         [](const QString&) { return SchedulesArchive::write({NorvaneScheduleItem()}); }},
        {"Schedules archive changed",
         [](const QString&) {
             return SchedulesArchive::update([](QList<NorvaneScheduleItem>& items) {
                 items.append(NorvaneScheduleItem());
                 return true;
             });
         }},
    };
    for (const Writer& writer : writers) {
        TempRoot root;
        const QString path = SchedulesArchive::path();
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        const QString userFile = root.path("notes.plist");
        // The user's file is itself a valid archive, so that a change reads it and tries to write.
        ASSERT_TRUE(KeyedArchive::writeArray(userFile, "Schedules", {}));
        const QByteArray before = bytesOf(userFile);
        ASSERT_TRUE(QFile::link(userFile, path));

        TraceCapture trace;
        EXPECT_FALSE(writer.write(path)) << writer.name;
        EXPECT_EQ(bytesOf(userFile), before) << writer.name;
        EXPECT_EQ(QFileInfo(path).symLinkTarget(), userFile) << writer.name;
        EXPECT_TRUE(trace.contains("Refused to write " + path)) << writer.name;
    }
}

} // namespace
