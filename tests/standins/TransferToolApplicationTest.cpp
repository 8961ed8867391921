/*
 * Runs the transfer tools with command lines in the application's form and checks that they are
 * taken as they stand and give the expected files. The fixture creates one classic and two Orka
 * accounts and can put a client tunnel in front of the world's SSL port. A test writes a list,
 * builds the arguments, runs the tool to its end and compares the stored or restored bytes; where
 * the command line itself matters, it is also compared with the last run the world recorded.
 */
#include "SslTunnel.h"
#include "StandinWorld.h"
#include "TunnelPort.h"
#include "TunnelStart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The passwords hold spaces, quotes and a letter outside ASCII, so a step that quoted or encoded
// them differently on the way to the tool would make the login fail.
const QString kClassicPassword = "classic pass 'ü'";
const QString kOrkaPassword = "orka pass \"ü\"";
const QString kKey = "the account's own key";

// The stand-in world with a classic and two Orka accounts (the default key and a key of its own)
// and, when stunnel4 is there, the application's client tunnel on a port of its own.
class ApplicationTool : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no test works on a world that did
    // not start. The account "kate" has the same password as "olga" and differs by its private
    // key.
    void SetUp() override {
        ASSERT_TRUE(world.started());
        world.putAccount("alice", world.classicAccount(kClassicPassword));
        world.putAccount("olga", world.orkaAccount(kOrkaPassword));
        QVariantMap keyed = world.orkaAccount(kOrkaPassword);
        keyed.insert("privateKey", kKey);
        world.putAccount("kate", keyed);
        QDir().mkpath(world.path("run"));
    }

    // The application's tunnel to the world's server tunnel; the port it accepts on, or empty
    // without stunnel4.
    QString startTunnel() {
        // Being without stunnel4 is no failure here; the caller sees the empty port and decides
        // whether to skip or to connect directly.
        if (QStandardPaths::findExecutable("stunnel4").isEmpty())
            return QString();
        const QString port = freeTunnelPort();
        // Kept in the fixture because the tunnel must outlive this call. As the member declared
        // after the world, it is destroyed before the world whose server it connects to.
        tunnel = std::make_unique<SslTunnel>(SslTunnel::Files{"stunnel4", world.path("tunnel/stunnel.conf"),
                                                              world.path("tunnel/stunnel.pid")});
        StunnelConfiguration::Settings settings;
        // The same path as in the Files above, so the object looks for the process id where the
        // configuration has it written.
        settings.pidFile = world.path("tunnel/stunnel.pid");
        settings.acceptPort = port;
        settings.server = "127.0.0.1";
        settings.serverPort = QString::number(world.sslPort());
        settings.caFile = world.caFile();
        QString problem;
        // Not a fatal check: those can only be used in functions returning void, and this one
        // returns the port.
        EXPECT_TRUE(startTunnelAndWait(*tunnel, settings, &problem)) << problem.toStdString();
        return tunnel->port();
    }

    StandinWorld world;
    std::unique_ptr<SslTunnel> tunnel;
};

} // namespace

// The size run sends nothing: it writes beside the list what the account lacks, what it holds
// another version of, and their bytes, for "-j" the "A" files and for "-J" the "B" files, the
// same directly and through the application's tunnel.
TEST_F(ApplicationTool, TheSizeRunWritesWhatWouldBeSentBesideTheList) {
    const QString tunnelPort = startTunnel();
    // Brackets, a space and a letter outside ASCII in the name: the size run has to write it out
    // unchanged.
    const QString fresh = world.makeFile("home/alice/new [1] ü.bin", randomBytes(600 * 1024));
    const QString changed = world.makeFile("home/alice/changed.txt", randomBytes(5000));
    const QString same = world.makeFile("home/alice/same.txt", randomBytes(3000));
    // The first list leaves the new file out, so that the account does not know it when the size
    // runs come.
    const QString list = world.writeList("run/SourceA.txt", {changed, same});
    const QMap<QString, QString> environment{{"RSYNC_PASSWORD", kClassicPassword}};
    // A real upload, which gives the account the state that the size runs are measured against.
    const StandinWorld::Result stored =
        world.run("ExecuterPath",
                  {"--compress", "-v", "-t", "--inplace", "--bwlimit=32765", "--relative", "--timeout=900",
                   "--port=" + world.port(), "--errlog-from=" + world.path("run/errors.txt"), "--progress",
                   "--block-size=30720", "--files-from=" + list, "/", "alice@127.0.0.1::tessary/"},
                  environment);
    ASSERT_EQ(stored.exitCode, 0) << stored.errors.toStdString();
    // Grows from 5000 to 7000 bytes, so the file differs in size as well and the result does not
    // hang on time stamps.
    writeText(changed, randomBytes(7000));
    // The same list file is written again, now with the new file and with one that was never made.
    // The missing file may appear in none of the results.
    world.writeList("run/SourceA.txt", {fresh, changed, same, world.path("home/alice/gone.txt")});

    struct Case {
        const char* option;
        const char* side;
        bool throughTunnel;
    };
    // The tunnel row stands last because GTEST_SKIP leaves the whole test: without stunnel4 the
    // two direct rows have been checked by then.
    for (const Case& c : {Case{"-j", "A", false}, Case{"-J", "B", false}, Case{"-j", "A", true}}) {
        SCOPED_TRACE(std::string(c.option) + (c.throughTunnel ? " through the tunnel" : " direct"));
        if (c.throughTunnel && tunnelPort.isEmpty())
            GTEST_SKIP() << "stunnel4 is not installed";
        const QString port = c.throughTunnel ? tunnelPort : world.port();
        const QString destination =
            c.throughTunnel ? "alice@localhost::tessary//" : "alice@127.0.0.1::tessary//";
        const QStringList arguments{"-v",
                                    "-t",
                                    c.option,
                                    "--compress",
                                    "--inplace",
                                    "--port=" + port,
                                    "--timeout=90",
                                    "--block-size=30720",
                                    "--progress",
                                    "--relative",
                                    "--files-from=" + list,
                                    "/",
                                    destination};
        const StandinWorld::Result result = world.run("ExecuterPath", arguments, environment);
        EXPECT_EQ(result.exitCode, 0) << result.errors.toStdString();
        // The results lie beside the list and are named by kind and side: "List" with side "A" is
        // run/ListA.
        const auto written = [&](const QString& name) {
            return QString::fromUtf8(fileContents(world.path("run/" + name + c.side)));
        };
        // Compared as a whole, so the file holds this one name without a leading slash, no line
        // end and no other file.
        EXPECT_EQ(written("List"), fresh.mid(1));
        EXPECT_EQ(written("IncrementList"), changed.mid(1));
        // The whole new size of the changed file counts, not its growth: 614400 + 7000 = 621400.
        // The unchanged and the missing file add nothing.
        EXPECT_EQ(written("Size"), QString::number(600 * 1024 + 7000));
        // Qt keeps the rights of group and others in the two lowest hex digits, so a result of 0
        // means that neither has any access to the file.
        EXPECT_EQ(QFileInfo(world.path(QString("run/Size") + c.side)).permissions() & 0x0077, 0);
        EXPECT_FALSE(QFileInfo::exists(world.stored("alice", fresh.mid(1)))) << "a size run sends nothing";
        // The account still has the 5000 bytes of the first upload, so the changed file was
        // measured but not sent.
        EXPECT_EQ(fileContents(world.stored("alice", changed.mid(1))).size(), 5000);
        EXPECT_EQ(world.toolRuns().last(), arguments);
        // The tunnel row writes side "A" again; with the first row's list still there it could
        // pass without having written one.
        QFile::remove(world.path(QString("run/List") + c.side));
    }
}

// Each of the application's engine command lines is one the tool takes: classic through the
// application's tunnel on its own port, engine one with the cancel file at its first start and
// engine two without, load sharing with the doubled slash, and Orka with the default key and a
// key of its own.
TEST_F(ApplicationTool, TheApplicationsEngineRowsAreTakenAndRecorded) {
    const QString tunnelPort = startTunnel();
    const QString errors = "--errlog-from=" + world.path("run/errors.txt");
    const QString cancel = "--chk-cancel=" + world.path("run/cancel.txt");
    const QString temp = "--temp=" + world.path("run");
    const QString throttle = "--bw-file=" + world.path("run/NVThrottle.txt");
    // The option carries the path of a file holding the key, not the key itself. It must hold the
    // same text as the account's privateKey.
    const QString key = "--pvt-key=" + world.makeFile("run/tskey.txt", kKey.toUtf8());
    writeText(world.path("run/cancel.txt"), "1");
    // Without stunnel4 the classic rows connect to the world's port directly, so they still run.
    // Port and host change together.
    const QString classicPort = "--port=" + (tunnelPort.isEmpty() ? world.port() : tunnelPort);
    const QString classicHost = tunnelPort.isEmpty() ? "127.0.0.1" : "localhost";
    // The options are kept in two parts because the list's path is known only inside the loop,
    // while its place among them differs from row to row.
    struct Case {
        const char* name;
        const char* tool;
        QString user;
        QStringList before; // the options before the files-from option
        QStringList after;  // the options after it, before "/"
        QString destination;
    };
    const QStringList classicHead{
        "--compress",    "-v",        "-t",   "--inplace",  "--bwlimit=32765",   "--relative",
        "--timeout=900", classicPort, errors, "--progress", "--block-size=30720"};
    // Takes the world's own port even when a tunnel is up, and has its options in another order
    // than the head above.
    const QStringList sharingHead{"--compress",
                                  "-v",
                                  "-t",
                                  "--inplace",
                                  "--relative",
                                  "--bwlimit=32765",
                                  "--timeout=900",
                                  "--port=" + world.port(),
                                  errors,
                                  "--progress",
                                  "--block-size=30720"};
    const Case cases[] = {
        {"classic engine one",
         "ExecuterPath",
         "alice",
         classicHead,
         {cancel},
         "alice@" + classicHost + "::tessary/"},
        {"classic engine two",
         "ExecuterPath",
         "alice",
         classicHead,
         {},
         "alice@" + classicHost + "::tessary/"},
        {"classic load sharing",
         "ExecuterPath",
         "alice",
         sharingHead,
         {cancel},
         "alice@127.0.0.1::tessary//"},
        {"Orka default key",
         "ExecuterPathOrka",
         "olga",
         {throttle, "--proxy=", "--relative", "--add-progress", "--xml-output", "--timeout=900", temp,
          "--port=443", errors, cancel},
         {},
         "olga@127.0.0.1::tessary/"},
        {"Orka own key",
         "ExecuterPathOrka",
         "kate",
         {throttle, "--proxy=", "--relative", "--add-progress", "--xml-output", "--timeout=900", temp,
          "--port=443", key, errors, cancel},
         {},
         "kate@127.0.0.1::tessary/"},
        {"Orka own key, load sharing",
         "ExecuterPathOrka",
         "kate",
         {"--relative", "--add-progress", "--xml-output", "--timeout=900", errors, "--port=443", throttle,
          "--proxy=", key, cancel},
         {},
         "kate@127.0.0.1::tessary/"},
    };
    // Gives each row a file and a list of its own: row 0 sends "file 0.txt" with 2000 bytes, row 1
    // "file 1.txt" with 2001. Several rows use the same account, so a shared name could pass on an
    // earlier row's upload.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file =
            world.makeFile(QString("home/%1/file %2.txt").arg(c.user).arg(n), randomBytes(2000 + n));
        const QString list = world.writeList(QString("run/list %1.txt").arg(n++), {file});
        const QStringList arguments =
            c.before + QStringList{"--files-from=" + list} + c.after + QStringList{"/", c.destination};
        // The tool decides both the variable and the password; one Orka password is enough because
        // both Orka accounts were created with it.
        const bool orka = QString(c.tool).contains("Orka");
        const StandinWorld::Result result =
            world.run(c.tool, arguments,
                      {{orka ? "ORKA_PASSWORD" : "RSYNC_PASSWORD", orka ? kOrkaPassword : kClassicPassword}});
        EXPECT_EQ(result.exitCode, 0) << result.errors.toStdString();
        EXPECT_TRUE(result.errors.isEmpty()) << result.errors.toStdString();
        EXPECT_EQ(fileContents(world.stored(c.user, file.mid(1))), fileContents(file));
        // The recorded arguments must equal the given ones in content and order.
        EXPECT_EQ(world.toolRuns().last(), arguments);
    }
}

// A name of the longest length a folder takes goes up to the account and comes back into the
// restore folder byte for byte: the temporary the Orka tool writes beside a file takes a name of
// its own, never one built from the file's, and is gone once the file is in place.
TEST_F(ApplicationTool, TheOrkaToolWritesTheLongestNameAndLeavesNoTemporaryBehind) {
    const QString errors = "--errlog-from=" + world.path("run/errors.txt");
    const QString cancelFile = world.path("run/cancel.txt");
    writeText(cancelFile, "1");
    // 251 letters and the 4 of ".txt" make 255, the most that common Linux file systems allow in a
    // name. A temporary made by adding anything to this name could not be created.
    const QString name = QString(251, QChar('n')) + ".txt";
    // Measured in encoded bytes, since that is what the limit counts; a letter outside ASCII would
    // take more than one.
    ASSERT_EQ(QFile::encodeName(name).size(), 255);
    const QString file = world.makeFile("home/olga/Long/" + name, randomBytes(300000));
    const QMap<QString, QString> environment{{"ORKA_PASSWORD", kOrkaPassword}};
    // Writes the list as a side effect and returns the arguments, so it must be called right
    // before its run. Source and destination are the last two: "/" and then the account.
    const auto upload = [&](const QString& local) {
        const QString list = world.writeList("run/up.txt", {local});
        return QStringList{"--relative",
                           "--add-progress",
                           "--xml-output",
                           errors,
                           "--chk-cancel=" + cancelFile,
                           "--files-from=" + list,
                           "/",
                           "olga@127.0.0.1::tessary/"};
    };
    // The reverse direction: the account comes first and the local folder last.
    const auto download = [&](const QString& local, const QString& into) {
        const QString list = world.writeList("run/down.txt", {"/" + local});
        return QStringList{"--relative",
                           "--add-progress",
                           "--xml-output",
                           errors,
                           "--port=443",
                           "--chk-cancel=" + cancelFile,
                           "--files-from=" + list,
                           "olga@127.0.0.1::tessary/",
                           into};
    };

    StandinWorld::Result result = world.run("ExecuterPathOrka", upload(file), environment);
    EXPECT_EQ(result.exitCode, 0) << result.errors.toStdString();
    EXPECT_EQ(fileContents(world.stored("olga", file.mid(1))), fileContents(file));
    // The folder holds this one name and nothing else, so a temporary left beside the file would
    // show up as a second entry.
    EXPECT_EQ(filesUnder(QFileInfo(world.stored("olga", file.mid(1))).path()), QStringList{name});
    const QString restored = world.path("restored");
    ASSERT_TRUE(QDir().mkpath(restored));
    result = world.run("ExecuterPathOrka", download(file, restored), environment);
    EXPECT_EQ(result.exitCode, 0) << result.errors.toStdString();
    // The file's path is absolute, so adding it to the folder gives its place there: a restore
    // rebuilds the full path below the target.
    EXPECT_EQ(fileContents(restored + file), fileContents(file));
    // Covers the whole restore folder, so a temporary left at any depth would be found.
    EXPECT_EQ(filesUnder(restored), QStringList{file.mid(1)});
}

// A classic restore's engine reports each file it brings back by a finished record naming the
// file's account path, by which the application counts and logs what was restored; a file the
// account no longer holds is named as failed and has no record.
TEST_F(ApplicationTool, AClassicRestoreReportsEachFileItBringsBackByItsAccountPath) {
    const QString folder = "/home/alice/Docs";
    const QStringList held{folder + "/kept.txt", folder + "/sub/inner.txt"};
    // Put straight into the account's storage, so the restore does not depend on an upload having
    // worked before.
    for (const QString& path : held)
        writeText(world.stored("alice", path.mid(1)), randomBytes(3000));
    const QString target = world.path("restored");
    ASSERT_TRUE(QDir().mkpath(target));
    // The names are relative to the account folder that the source argument ends with. The last
    // one is not in the account.
    const QString list = world.writeList("run/restore.txt", {"kept.txt", "sub/inner.txt", "gone.txt"});
    const QStringList arguments{"--compress",
                                "-v",
                                "-t",
                                "--timeout=900",
                                "--port=" + world.port(),
                                "--errlog-from=" + world.path("run/errors.txt"),
                                "--progress",
                                "--block-size=30720",
                                "--files-from=" + list,
                                "alice@127.0.0.1::tessary" + folder,
                                target};
    const StandinWorld::Result result =
        world.run("ExecuterPath", arguments, {{"RSYNC_PASSWORD", kClassicPassword}});

    // One missing file is enough for status 23, although the other two are brought back.
    EXPECT_EQ(result.exitCode, 23) << result.errors.toStdString();
    EXPECT_TRUE(result.errors.contains("gone.txt")) << result.errors.toStdString();
    QStringList recorded;
    // Picks the finished records and takes the name from after the last '[' up to the closing ']',
    // so a record ending in "[home/alice/Docs/kept.txt]" gives that path. The names in this test
    // must therefore hold no '[' themselves.
    for (const QByteArray& line : result.output.split('\n'))
        if (line.startsWith('[') && line.contains("][100][") && line.size() > 75)
            recorded << QString::fromUtf8(line.mid(line.lastIndexOf('[') + 1).chopped(1));
    // Sorted so that the order in which the files arrive does not matter; the expected list is
    // already in that order.
    recorded.sort();
    EXPECT_EQ(recorded, QStringList({held[0].mid(1), held[1].mid(1)})) << result.output.toStdString();
    // Unlike the Orka restore above, the files land relative to the requested folder:
    // "/home/alice/Docs/sub/inner.txt" becomes "/sub/inner.txt" below the target.
    for (const QString& path : held)
        EXPECT_EQ(fileContents(target + path.mid(folder.size())),
                  fileContents(world.stored("alice", path.mid(1))));
}
