#include "ProgressLines.h"
#include "StandinWorld.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

const QString kPassword = "names password";

// Names the classic tool hands to rsync, relative to the source folder. Those that begin with a
// dash would be options if they were ever read as such: "-n" and "--dry-run" would store
// nothing, "--remove-source-files" would take the sources away.
const QStringList kNames{
    "plain.txt",
    "ends with a blank ",
    "with  two blanks and a trailing one .txt",
    "quotes 'single' \"double\" `back`.txt",
    "-n",
    "--dry-run",
    "--remove-source-files",
    "-folder/--inside.txt",
    "folder/-leading dash.txt",
    "Grüße 漢字 😀 naïve.txt",
    "wild * ? [a-z] {b,c} ~.txt",
    "host:path.txt",
    "user@host::module.txt",
    "back\\slash & amp; $HOME %n.txt",
    // Longer than the narrow space of a batch below: it goes through the list.
    QString("long ").repeated(40) + "/" + QString("name ").repeated(40) + ".txt",
};

struct NameRun {
    const char* what;
    // The daemon's engines list absolute paths from "/"; upload jobs list names relative to
    // their source folder.
    bool fromRoot;
    // What the names of one rsync child may take; empty: the system's argument space.
    QString argumentBytes;
};

const NameRun kRuns[] = {
    {"engine, one batch", true, ""},
    {"engine, many batches and the list", true, "400"},
    {"upload job, one batch", false, ""},
    {"upload job, many batches and the list", false, "400"},
};

} // namespace

// Every name arrives byte-identical under its own name and is reported once, whether it
// travels as an argument, in one of several batches or through the list; no name is ever
// taken as an option.
TEST(TransferToolNames, AwkwardNamesArriveByteIdenticalThroughEveryPath) {
    StandinWorld world;
    ASSERT_TRUE(world.started());
    world.putAccount("alice", world.classicAccount(kPassword));
    const QString source = world.path("home/alice/Set");
    QMap<QString, QByteArray> contents;
    for (const QString& name : kNames) {
        contents.insert(name, randomBytes(700) + name.toUtf8());
        world.makeFile("home/alice/Set/" + name, contents.value(name));
    }
    QStringList expected = kNames;
    expected.sort();

    for (const NameRun& run : kRuns) {
        SCOPED_TRACE(run.what);
        QDir(world.storage() + "/data/alice").removeRecursively();
        QStringList lines;
        for (const QString& name : kNames)
            lines << (run.fromRoot ? source + "/" + name : name);
        const QString list = world.writeList("run/list.txt", lines);
        const QString errors = world.path("run/errors.txt");
        const QStringList arguments =
            run.fromRoot ? world.classicEngineArguments(errors, list, "alice@127.0.0.1::tessary")
                         : QStringList{"--relative",
                                       "-z",
                                       "-t",
                                       "--port=" + world.port(),
                                       "--errlog-from=" + errors,
                                       "--progress",
                                       "--files-from=" + list,
                                       source + "/",
                                       "alice@127.0.0.1::tessary/job/"};
        QMap<QString, QString> environment{{"RSYNC_PASSWORD", kPassword}};
        if (!QString(run.argumentBytes).isEmpty())
            environment.insert("NORVANE_STANDIN_ARGUMENT_BYTES", run.argumentBytes);

        const StandinWorld::Result result = world.run("SchedulerExecuterPath", arguments, environment);
        EXPECT_EQ(result.exitCode, 0) << result.errors.toStdString();
        EXPECT_TRUE(result.errors.isEmpty()) << result.errors.toStdString();

        const QString stored =
            run.fromRoot ? world.stored("alice", source.mid(1)) : world.stored("alice", "job");
        EXPECT_EQ(filesUnder(stored), expected);
        for (const QString& name : kNames) {
            SCOPED_TRACE(name.toStdString());
            EXPECT_EQ(fileContents(stored + "/" + name), contents.value(name));
            EXPECT_EQ(fileContents(source + "/" + name), contents.value(name)) << "the source is kept";
        }
        ProgressLines progress = ProgressLines::read(result.output, false);
        const QMap<QString, QString> completed = progress.completed();
        EXPECT_TRUE(progress.faults.isEmpty()) << progress.faults.join("\n").toStdString();
        EXPECT_EQ(completed.size(), kNames.size());
        for (const QString& name : kNames)
            EXPECT_EQ(completed.value(run.fromRoot ? source.mid(1) + "/" + name : name), "FULL")
                << name.toStdString();
    }
}
