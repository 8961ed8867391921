/*
 * Sends a table of refused or unknown requests through HandlerWorld::body and compares each answer
 * with the exact text expected. One world serves the whole table: furnish fills it, a snapshot is
 * taken once, and every request is then followed by a new snapshot that must equal the first. A
 * row therefore checks two things, the wording of the refusal and that the files, links and
 * permissions below the world's root stayed as they were.
 */
#include "HandlerWorld.h"

#include "PropertyList.h"
#include "SchedulesArchive.h"
#include "UserDefaults.h"
#include "WMSessionList.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

struct BadRequest {
    const char* name;
    QString command;
    QStringList parameters;
    QMap<QString, QString> schedule;
    // The body without its RESULT envelope, or the marker "<no handler>" that HandlerWorld::body
    // gives when no handler takes the command.
    QString answer;
};

// Starts from a complete schedule and replaces a single value, so that a refusal can be laid to
// that value alone. For example, scheduleWith("CUTOFFTIME", "25") still carries the status, next
// run and days of the full schedule.
QMap<QString, QString> scheduleWith(const QString& key, const QString& value) {
    QMap<QString, QString> schedule = {{"STATUS", "1"},
                                       {"CUTOFFTIME", "7:00:00 PM"},
                                       {"FREQUENCY", "12-14-2026 09:30:00"},
                                       {"SCHSELDAY", "135"}};
    // All keys used by the table are already in the map, and QMap::insert overwrites the old value
    // instead of adding a second one.
    schedule.insert(key, value);
    return schedule;
}

// A machine where every bad request has something to reach: a secret beside the logs, a link in
// a volume to a folder outside it, a backup set, a job and preferences that must stay as they are.
void furnish(const HandlerWorld& world) {
    HandlerWorld::writeFile(world.home(".ssh/id_rsa"), "secret");
    HandlerWorld::writeFile(WMSessionList::sessionLogsFolder() + "/run.log", "line\n");
    // QFile::link takes the target first and the new link second: linked.log stands among the logs
    // but leads to the key file outside their folder.
    QFile::link(world.home(".ssh/id_rsa"), WMSessionList::sessionLogsFolder() + "/linked.log");
    HandlerWorld::writeFile(world.root().path("etc/passwd"), "root");
    QFile::link(world.home(), world.root().path("media/HD2/out"));
    // This target is the real /etc, outside the world's root, reached from the home by a link
    // named "system".
    QFile::link("/etc", world.home("system"));
    PropertyList::write(world.accountFile("BackupsetPath"), QVariantList{world.home()});
    PropertyList::write(UserDefaults::path(),
                        QVariantMap{{"alice", QVariantMap{{"EnableCutoffTimeKey", false}}}});
    // Gives the archive an entry that a refused SET_SCHEDULEJOB could overwrite; with no job on
    // disk, a lost one would go unnoticed.
    NorvaneScheduleItem job;
    job.setNorvaneUserName("alice");
    SchedulesArchive::write({job});
}

// Each is answered with a refusal or an empty list, the agent goes on, and nothing on the machine
// changes.
TEST(BadRequest, IsAnsweredWithoutChangingTheMachine) {
    HandlerWorld world;
    furnish(world);
    const QString empty = "<FILELIST></FILELIST>";
    const QString noItems = "<ITEMS></ITEMS>";
    const QString failedSet = "<SET_BACKUPSET>FAILED</SET_BACKUPSET>";
    const QString failedJob = "<SET_SCHEDULEJOB>FAILED</SET_SCHEDULEJOB>";
    // Rows follow the field order of BadRequest. An escaped dot is %2e, so "HD2/%2e%2e/%2e%2e/etc"
    // reads "HD2/../../etc" once decoded. The start-up volume's row takes the last part of the
    // home path, so a home ending in "/tester" gives "HD/home/tester/system", the link that
    // furnish made.
    const QList<BadRequest> requests = {
        {"a log name that climbs", "GET_SESSIONLOG", {"../../.ssh/id_rsa"}, {}, noItems},
        {"an escaped climb", "GET_SESSIONLOG", {"%2e%2e/x"}, {}, noItems},
        {"a name not in the list", "GET_SESSIONLOG", {"other.log"}, {}, noItems},
        {"a link among the logs", "GET_SESSIONLOG", {"linked.log"}, {}, noItems},
        {"no log name", "GET_SESSIONLOG", {}, {}, noItems},
        {"a folder that climbs out of its volume", "dir", {"X/../../etc", "1", "10"}, {}, empty},
        {"the folder above the machine", "dir", {"..", "1", "10"}, {}, empty},
        {"an escaped climb in a volume", "dir", {"HD2/%2e%2e/%2e%2e/etc", "1", "10"}, {}, empty},
        {"a link out of its volume", "dir", {"HD2/out", "1", "10"}, {}, empty},
        {"a link out of the start-up volume",
         "dir",
         {"HD/home/" + world.home().section('/', -1) + "/system", "1", "10"},
         {},
         empty},
        {"a volume no one mounted", "dir", {"Nowhere", "1", "10"}, {}, empty},
        {"a range from 0", "dir", {"HD2", "0", "3"}, {}, empty},
        {"a range of words", "dir", {"HD2", "one", "three"}, {}, empty},
        {"no range", "dir", {"HD2"}, {}, empty},
        {"no parameters", "dir", {}, {}, empty},
        {"a set path that climbs", "SET_BACKUPSET", {"HD/../etc"}, {}, failedSet},
        {"a set path beside a good one", "SET_BACKUPSET", {"HD2", "HD2/./x"}, {}, failedSet},
        {"a set path on no volume", "SET_BACKUPSET", {"Nowhere/x"}, {}, failedSet},
        {"a set path badly escaped", "SET_BACKUPSET", {"HD2/%zz"}, {}, failedSet},
        {"days that are no days", "SET_SCHEDULEJOB", {}, scheduleWith("SCHSELDAY", "9a"), failedJob},
        {"a day beyond the week", "SET_SCHEDULEJOB", {}, scheduleWith("SCHSELDAY", "18"), failedJob},
        {"no days", "SET_SCHEDULEJOB", {}, scheduleWith("SCHSELDAY", ""), failedJob},
        {"a cut-off hour beyond the clock",
         "SET_SCHEDULEJOB",
         {},
         scheduleWith("CUTOFFTIME", "25"),
         failedJob},
        {"a cut-off without its half of the day",
         "SET_SCHEDULEJOB",
         {},
         scheduleWith("CUTOFFTIME", "7:00"),
         failedJob},
        {"a cut-off at 13 PM", "SET_SCHEDULEJOB", {}, scheduleWith("CUTOFFTIME", "13:00:00 PM"), failedJob},
        {"a next run that is no date",
         "SET_SCHEDULEJOB",
         {},
         scheduleWith("FREQUENCY", "garbage"),
         failedJob},
        {"a next run on 31 February",
         "SET_SCHEDULEJOB",
         {},
         scheduleWith("FREQUENCY", "02-31-2027 09:30:00"),
         failedJob},
        {"an unknown command", "DIR", {"/", "1", "3"}, {}, "<no handler>"},
        {"a command in other letters", "Set_Backupset", {"HD2"}, {}, "<no handler>"},
    };
    // Must come after furnish, whose files belong to the state to be kept. It is not taken again
    // in the loop, so the first name reported for a change is the request that made it.
    const QMap<QString, QByteArray> before = world.snapshot();
    for (const BadRequest& request : requests) {
        // EXPECT rather than ASSERT lets the remaining rows run after a failure, and the name
        // tells which row it was.
        EXPECT_EQ(world.body(request.command, request.parameters, request.schedule), request.answer)
            << request.name;
        EXPECT_EQ(world.snapshot(), before) << request.name;
    }
}

} // namespace
