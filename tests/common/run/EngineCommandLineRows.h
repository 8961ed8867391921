/*
 * Pairs each engine start, described by a few switches, with the exact argument line it must
 * produce. startForRow turns a row into an EngineStart, filling in fixed values and names under
 * the given folder, and writes the source list to disk. A test then hands that start to the row's
 * kind of engine with the row's program profile, puts the same folder in place of "{r}" in the
 * expected text, splits it at blanks and compares the arguments one by one. The folder must
 * therefore exist beforehand and its path must hold no blank.
 */
#pragma once

// The engines' command lines as tables: for each program, engine kind, way of starting, engine,
// connection, key and destination folder, the line an engine is started with.
#include "EngineStart.h"

#include <QFile>
#include <QString>

#include <gtest/gtest.h>

namespace EngineRows {

// Selects the RunProfile the line is built from, and with it the options and their order: a
// classic first start begins "--relative -z --compress" for the daemon but "--compress -v -t" for
// the application. Within startForRow it decides only the tunnel port.
enum class Profile { Daemon, Application };
// Decides whether a ClassicEngine or an OrkaEngine builds the line. Only classic lines react to
// the tunnel, by going to localhost and the tunnel's port; Orka rows with the tunnel on still name
// storage.example.
enum class Kind { Classic, Orka };
// The choices exclude each other, so no row combines a computer folder with a relative
// destination. None leaves the fields of both as EngineStart sets them up.
enum class Folder { None, Computer, Relative };

// Rows are filled by position, so the field order is part of the table: swapping the two
// neighbouring bools would still compile and quietly change what the rows mean. A new field
// belongs at the end with a default, as the last two have, so that existing rows stay valid.
struct Row {
    // Printed when a comparison fails, which is the only hint to the row inside the test's loop.
    // Tests also pick rows by position, the first and the sixth (index 0 and 5), so new rows are
    // best added after those.
    const char* name;
    Profile profile;
    Kind kind;
    // Changes more than the order of options: a direct classic daemon backup ends in "tessary" on
    // a first start and in "tessary/" under load sharing.
    EngineStart::Way way;
    // Either 1 or 2. It chooses the run's files, so two engines of one run don't share a list, an
    // error log or a bandwidth file.
    int engine;
    bool tunnel;
    // Shows up as --pvt-key in Orka lines only; the classic row that sets it expects a line
    // without a key.
    bool ownKey;
    Folder folder;
    // The command line joined by blanks; "{r}" stands for the run's folder.
    const char* expected;
    // A restore's folder line into "{r}/target"; none for a backup.
    const char* restoreFolder = nullptr;
    // Counts only together with restoreFolder, since it travels inside the Restore value. It
    // changes the slashes around the remote path: "/home/alice/docs" gives
    // "tessary/home/alice/docs" without it and "tessary//home/alice/docs/" with it on a classic
    // first start.
    bool fromSearchPanel = false;
};

inline constexpr EngineStart::Way kFirst = EngineStart::Way::FirstStart;
inline constexpr EngineStart::Way kShared = EngineStart::Way::LoadSharing;

// The daemon's rows are the command lines its scheduled run gave the engines before the run moved
// into the shared library; the application's are the tables of its runs.
inline const Row kRows[] = {
    {"daemon classic first direct", Profile::Daemon, Kind::Classic, kFirst, 1, false, false, Folder::None,
     "tool --relative -z --compress -v -t --inplace --bwlimit=32765 --timeout=900 --port=873 "
     "--errlog-from={r}/Err1 --progress --block-size=30720 --files-from={r}/SourceA / "
     "alice@storage.example::tessary"},
    {"daemon classic first tunnel engine two", Profile::Daemon, Kind::Classic, kFirst, 2, true, false,
     Folder::None,
     "tool --relative -z --compress -v -t --inplace --bwlimit=32765 --timeout=900 --port=43721 "
     "--errlog-from={r}/Err2 --progress --block-size=30720 --files-from={r}/SourceB / "
     "alice@localhost::tessary"},
    {"daemon classic first own computer", Profile::Daemon, Kind::Classic, kFirst, 1, true, true,
     Folder::Computer,
     "tool --relative -z --compress -v -t --inplace --bwlimit=32765 --timeout=900 --port=43721 "
     "--errlog-from={r}/Err1 --progress --block-size=30720 --files-from={r}/SourceA / "
     "alice@localhost::tessary/MYMAC_MAC"},
    {"daemon classic shared direct", Profile::Daemon, Kind::Classic, kShared, 2, false, false, Folder::None,
     "tool --relative -z --compress -v -t --inplace --bwlimit=32765 --timeout=900 --port=873 "
     "--errlog-from={r}/Err2 --progress --block-size=30720 --files-from={r}/SourceB / "
     "alice@storage.example::tessary/"},
    {"daemon classic shared tunnel own computer", Profile::Daemon, Kind::Classic, kShared, 1, true, false,
     Folder::Computer,
     "tool --relative -z --compress -v -t --inplace --bwlimit=32765 --timeout=900 --port=43721 "
     "--errlog-from={r}/Err1 --progress --block-size=30720 --files-from={r}/SourceA / "
     "alice@localhost::tessary/MYMAC_MAC/"},
    {"daemon orka first default key", Profile::Daemon, Kind::Orka, kFirst, 1, true, false, Folder::None,
     "tool --relative --add-progress --xml-output --timeout=900 --errlog-from={r}/Err1 --temp={r}/user "
     "--port=873 --bw-file={r}/bwA --proxy= --chk-cancel={r}/cancel --files-from={r}/SourceA / "
     "alice@storage.example::tessary/"},
    {"daemon orka first own key engine two", Profile::Daemon, Kind::Orka, kFirst, 2, false, true,
     Folder::Computer,
     "tool --relative --add-progress --xml-output --timeout=900 --errlog-from={r}/Err2 --temp={r}/user "
     "--port=873 --bw-file={r}/bwB --proxy= --pvt-key={r}/tskey.txt --chk-cancel={r}/cancel "
     "--files-from={r}/SourceB / alice@storage.example::tessary/MYMAC_MAC/"},
    {"daemon orka shared own key", Profile::Daemon, Kind::Orka, kShared, 1, false, true, Folder::None,
     "tool --relative --add-progress --xml-output --timeout=900 --errlog-from={r}/Err1 --temp={r}/user "
     "--port=873 --bw-file={r}/bwA --proxy= --pvt-key={r}/tskey.txt --chk-cancel={r}/cancel "
     "--files-from={r}/SourceA / alice@storage.example::tessary/"},
    {"application classic first engine one", Profile::Application, Kind::Classic, kFirst, 1, false, false,
     Folder::None,
     "tool --compress -v -t --inplace --bwlimit=32765 --relative --timeout=900 --port=873 "
     "--errlog-from={r}/Err1 --progress --block-size=30720 --files-from={r}/SourceA --chk-cancel={r}/cancel "
     "/ "
     "alice@storage.example::tessary/"},
    {"application classic first engine two tunnel", Profile::Application, Kind::Classic, kFirst, 2, true,
     false, Folder::Computer,
     "tool --compress -v -t --inplace --bwlimit=32765 --relative --timeout=900 --port=43720 "
     "--errlog-from={r}/Err2 --progress --block-size=30720 --files-from={r}/SourceB / "
     "alice@localhost::tessary/MYMAC_MAC/"},
    {"application classic first relative", Profile::Application, Kind::Classic, kFirst, 1, false, false,
     Folder::Relative,
     "tool --compress -v -t --inplace --bwlimit=32765 --relative --timeout=900 --port=873 "
     "--errlog-from={r}/Err1 --progress --block-size=30720 --files-from={r}/SourceA --chk-cancel={r}/cancel "
     "/ "
     "alice@storage.example::tessary/Backups/alice"},
    {"application classic shared engine two", Profile::Application, Kind::Classic, kShared, 2, false, false,
     Folder::None,
     "tool --compress -v -t --inplace --relative --bwlimit=32765 --timeout=900 --port=873 "
     "--errlog-from={r}/Err2 --progress --block-size=30720 --files-from={r}/SourceB --chk-cancel={r}/cancel "
     "/ "
     "alice@storage.example::tessary//"},
    {"application classic shared tunnel own computer", Profile::Application, Kind::Classic, kShared, 1, true,
     false, Folder::Computer,
     "tool --compress -v -t --inplace --relative --bwlimit=32765 --timeout=900 --port=43720 "
     "--errlog-from={r}/Err1 --progress --block-size=30720 --files-from={r}/SourceA --chk-cancel={r}/cancel "
     "/ "
     "alice@localhost::tessary//MYMAC_MAC/"},
    {"application orka first default key", Profile::Application, Kind::Orka, kFirst, 1, true, false,
     Folder::None,
     "tool --bw-file={r}/bwA --proxy= --relative --add-progress --xml-output --timeout=900 --temp={r}/user "
     "--port=443 --errlog-from={r}/Err1 --chk-cancel={r}/cancel --files-from={r}/SourceA / "
     "alice@storage.example::tessary/"},
    {"application orka first own key", Profile::Application, Kind::Orka, kFirst, 2, false, true,
     Folder::Computer,
     "tool --bw-file={r}/bwB --proxy= --relative --add-progress --xml-output --timeout=900 --temp={r}/user "
     "--port=443 --pvt-key={r}/tskey.txt --errlog-from={r}/Err2 --chk-cancel={r}/cancel "
     "--files-from={r}/SourceB / alice@storage.example::tessary/MYMAC_MAC/"},
    {"application orka shared default key", Profile::Application, Kind::Orka, kShared, 2, false, false,
     Folder::None,
     "tool --relative --add-progress --xml-output --timeout=900 --errlog-from={r}/Err2 --port=443 "
     "--bw-file={r}/bwB --proxy= --chk-cancel={r}/cancel --files-from={r}/SourceB / "
     "alice@storage.example::tessary/"},
    {"application orka shared own key", Profile::Application, Kind::Orka, kShared, 1, false, true,
     Folder::None,
     "tool --relative --add-progress --xml-output --timeout=900 --errlog-from={r}/Err1 --port=443 "
     "--bw-file={r}/bwA --proxy= --pvt-key={r}/tskey.txt --chk-cancel={r}/cancel --files-from={r}/SourceA / "
     "alice@storage.example::tessary/"},
    {"restore classic first engine one", Profile::Application, Kind::Classic, kFirst, 1, false, false,
     Folder::None,
     "tool --compress -v -t --timeout=900 --port=873 --errlog-from={r}/Err1 --progress --block-size=30720 "
     "--files-from={r}/SourceA --chk-cancel={r}/cancel alice@storage.example::tessary/home/alice/docs "
     "{r}/target",
     "/home/alice/docs"},
    {"restore classic first engine two tunnel", Profile::Application, Kind::Classic, kFirst, 2, true, false,
     Folder::None,
     "tool --compress -v -t --timeout=900 --port=43720 --errlog-from={r}/Err2 --progress --block-size=30720 "
     "--files-from={r}/SourceB alice@localhost::tessary/home/alice/docs {r}/target",
     "/home/alice/docs"},
    {"restore classic first empty folder line", Profile::Application, Kind::Classic, kFirst, 1, false, false,
     Folder::None,
     "tool --compress -v -t --timeout=900 --port=873 --errlog-from={r}/Err1 --progress --block-size=30720 "
     "--files-from={r}/SourceA --chk-cancel={r}/cancel alice@storage.example::tessary {r}/target",
     ""},
    {"restore classic first from search panel", Profile::Application, Kind::Classic, kFirst, 1, false, false,
     Folder::None,
     "tool --compress -v -t --timeout=900 --port=873 --errlog-from={r}/Err1 --progress --block-size=30720 "
     "--files-from={r}/SourceA --chk-cancel={r}/cancel alice@storage.example::tessary//home/alice/docs/ "
     "{r}/target",
     "/home/alice/docs", true},
    {"restore classic shared engine two direct", Profile::Application, Kind::Classic, kShared, 2, false,
     false, Folder::None,
     "tool --compress -v -t --timeout=900 --port=873 --errlog-from={r}/Err2 --progress --block-size=30720 "
     "--files-from={r}/SourceB --chk-cancel={r}/cancel alice@storage.example::tessary/home/alice/docs "
     "{r}/target",
     "/home/alice/docs"},
    {"restore classic shared tunnel", Profile::Application, Kind::Classic, kShared, 1, true, false,
     Folder::None,
     "tool --compress -v -t --timeout=900 --port=43720 --errlog-from={r}/Err1 --progress --block-size=30720 "
     "--files-from={r}/SourceA --chk-cancel={r}/cancel alice@localhost::tessary/home/alice/docs/ {r}/target",
     "/home/alice/docs"},
    {"restore orka first default key", Profile::Application, Kind::Orka, kFirst, 1, true, false, Folder::None,
     "tool --relative --add-progress --xml-output --errlog-from={r}/Err1 --temp={r}/user --port=443 --proxy= "
     "--chk-cancel={r}/cancel --files-from={r}/SourceA alice@storage.example::tessary/ {r}/target",
     "/"},
    {"restore orka first own key engine two", Profile::Application, Kind::Orka, kFirst, 2, false, true,
     Folder::None,
     "tool --relative --add-progress --xml-output --errlog-from={r}/Err2 --temp={r}/user --port=443 "
     "--timeout=900 --proxy= --pvt-key={r}/tskey.txt --chk-cancel={r}/cancel --files-from={r}/SourceB "
     "alice@storage.example::tessary/ {r}/target",
     "/"},
    {"restore orka first from search panel", Profile::Application, Kind::Orka, kFirst, 1, false, false,
     Folder::None,
     "tool --relative --add-progress --xml-output --errlog-from={r}/Err1 --temp={r}/user --port=443 --proxy= "
     "--chk-cancel={r}/cancel --files-from={r}/SourceA alice@storage.example::tessary/// {r}/target",
     "/", true},
    {"restore orka shared default key", Profile::Application, Kind::Orka, kShared, 2, false, false,
     Folder::None,
     "tool --relative --add-progress --xml-output --errlog-from={r}/Err2 --temp={r}/user --port=443 "
     "--timeout=900 --proxy= --chk-cancel={r}/cancel --files-from={r}/SourceB "
     "alice@storage.example::tessary/ "
     "{r}/target",
     "/"},
    {"restore orka shared own key", Profile::Application, Kind::Orka, kShared, 1, false, true, Folder::None,
     "tool --relative --add-progress --xml-output --errlog-from={r}/Err1 --temp={r}/user --port=443 "
     "--timeout=900 --proxy= --pvt-key={r}/tskey.txt --chk-cancel={r}/cancel --files-from={r}/SourceA "
     "alice@storage.example::tessary/ {r}/target",
     "/"},
};

// The run's files in the folder; each engine's list holds one path.
inline EngineStart startForRow(const Row& row, const QString& folder) {
    // Lists and bandwidth files are told apart by letter, error logs by number: engine 2 gets
    // SourceB, bwB and Err2. Anything other than 1 falls to "B".
    const QString letter = row.engine == 1 ? "A" : "B";
    // Whatever isn't assigned below keeps EngineStart's own initial value, which is how a row
    // leaves out the key, the tunnel port, the folders or the restore.
    EngineStart start;
    start.way = row.way;
    start.engine = row.engine;
    start.tool = "tool";
    // The folder is joined with a slash here and in the expected text, so it must be passed
    // without a trailing one.
    start.sourceList = folder + "/Source" + letter;
    start.errorLog = folder + "/Err" + QString::number(row.engine);
    // Set for every row, though not every line carries it: the classic daemon lines have no
    // --chk-cancel, and neither does the application's classic first start of engine two through
    // the tunnel.
    start.cancelFile = folder + "/cancel";
    // Reaches only Orka lines, as --temp, and not those of the application's load-sharing backups.
    start.tempFolder = folder + "/user";
    // Holds the whole option, not just a path, because it appears in the line as it stands. Orka
    // backups carry it; classic backups expect --bwlimit=32765 instead, and restores expect
    // neither.
    start.bandwidthOption = "--bw-file=" + folder + "/bw" + letter;
    // An option without a value is still an argument of its own, and every Orka line expects it.
    start.proxyOption = "--proxy=";
    if (row.ownKey)
        start.privateKeyFile = folder + "/tskey.txt";
    start.user = "alice";
    // Stays the same with the tunnel on; the classic engine then has to put localhost in its
    // place, giving "alice@localhost::tessary".
    start.server = "storage.example";
    start.tunnel = row.tunnel;
    // Each program's tunnel, listening on the port it was configured with.
    if (row.tunnel)
        start.tunnelPort = row.profile == Profile::Daemon ? "43721" : "43720";
    // Given to both programs, but only the daemon's Orka lines show it. The application's expect
    // --port=443, so a line with 873 there would mean the start's value had replaced the
    // profile's.
    start.orkaPortOption = "--port=873";
    if (row.folder == Folder::Computer) {
        // The switch is text, as stored. Not every profile heeds it: the daemon's Orka line goes
        // to the computer folder even when it is "0".
        start.multipleComputerSwitch = "1";
        start.computerFolder = "MYMAC_MAC";
    }
    // The leading slash joins it to the module, giving "tessary/Backups/alice" with no slash at
    // the end.
    if (row.folder == Folder::Relative)
        start.relativeDestination = "/Backups/alice";
    // Tests the pointer, not the text, so a row with an empty folder line is still a restore. A
    // restore turns the line round: the remote path comes first and "{r}/target" last, where a
    // backup ends in "/" and the remote path.
    if (row.restoreFolder)
        start.restore = EngineStart::Restore{row.restoreFolder, folder + "/target", row.fromSearchPanel};
    // The list has to be a real file with something in it, because an emptied one sends the
    // daemon's Orka backup to "tessary/" instead of the computer folder. Opening for writing
    // truncates, so rows can reuse one folder in turn.
    QFile list(start.sourceList);
    // EXPECT rather than ASSERT, as the latter returns without a value and can't be used in a
    // function that returns one. A missing folder fails here, since opening creates the file but
    // not its directory.
    EXPECT_TRUE(list.open(QIODevice::WriteOnly));
    // The text may sit in the file's buffer until the QFile is destroyed on return, which closes
    // it; the caller therefore finds the list complete and can resize it.
    list.write("/home/alice/a.txt\n");
    return start;
}

} // namespace EngineRows
