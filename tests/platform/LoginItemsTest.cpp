/*
 * Checks how programs are registered to start at login as desktop entries in the autostart folder,
 * and the parsing and quoting of Exec lines beneath that. The LoginItems tests create a TempRoot
 * first, since folder() is expected to lie below it, then add entries or write them by hand and
 * compare what list() makes of them. snapshot() records the folder before and after a call, which
 * is how the tests prove that a file was not even rewritten. The DesktopEntry tests work on text
 * alone and need no folder.
 */
#include "LoginItems.h"
#include "DesktopEntry.h"
#include "HostPaths.h"
#include "TempRoot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Creates the folders above the file, so a test can place an entry before anything was added. A
// failed ASSERT leaves only this helper, and the calling test goes on.
void writeBytes(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// lstat looks at the path itself and does not follow a symbolic link. A path that does not exist
// gives 0, which matches none of the expected modes.
mode_t modeOf(const QString& path) {
    struct stat status {};
    return lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// Every file of the folder with its bytes, inode and modification time: what "unchanged" means.
QMap<QString, QString> snapshot(const QString& folder) {
    QMap<QString, QString> files;
    // Hidden files are included so that a change to a dotfile, or a new one left behind, shows up
    // too.
    for (const QFileInfo& info :
         QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        struct stat status {};
        lstat(QFile::encodeName(info.filePath()).constData(), &status);
        QFile file(info.filePath());
        // A folder cannot be opened as a file and gets a fixed marker instead of bytes.
        const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<no file>");
        // Equal bytes alone would not reveal a rewrite. A file replaced by renaming another over
        // it has a different inode, and one written again in place has a new modification time.
        files.insert(
            info.fileName(),
            QString("%1 %2.%3 ").arg(status.st_ino).arg(status.st_mtim.tv_sec).arg(status.st_mtim.tv_nsec) +
                QString::fromUtf8(bytes.toBase64()));
    }
    return files;
}

// Uses EXPECT because an ASSERT cannot be used in a function that returns a value. On failure
// callers get an empty list, so their own size checks fail next.
QList<LoginItems::Item> listed() {
    const std::optional<QList<LoginItems::Item>> items = LoginItems::list();
    EXPECT_TRUE(items.has_value());
    return items.value_or(QList<LoginItems::Item>());
}

// The exit code starts at -1, so a validator that did not start or finish is not taken for one
// that accepted the entry.
struct Validation {
    int exitCode = -1;
    QString output;
};

Validation validate(const QString& entryPath) {
    QProcess validator;
    // Merging the channels puts complaints from standard error into the same output the test
    // searches.
    validator.setProcessChannelMode(QProcess::MergedChannels);
    validator.start("desktop-file-validate", {entryPath});
    // Also false when the program could not be started, so both that and a run beyond 30 seconds
    // return the default result.
    if (!validator.waitForFinished(30000))
        return {};
    return {validator.exitCode(), QString::fromUtf8(validator.readAll())};
}

TEST(LoginItems, LiveInTheAutostartFolderOfTheConfigurationHome) {
    TempRoot root;
    EXPECT_EQ(LoginItems::folder(), root.path("home/" + HostPaths::userName() + "/.config/autostart"));
    ASSERT_TRUE(LoginItems::list().has_value());
    EXPECT_TRUE(LoginItems::list()->isEmpty()) << "a missing folder holds no items";
}

// The entry is read back to the very path, and the desktop's own validator accepts it, for
// paths with every character the Exec rules treat specially.
TEST(LoginItems, EntriesPassTheValidatorAndGiveBackTheProgramTheyWereWrittenFor) {
    // Without the tool every case would fail with exit code -1 and no output; stopping here gives
    // the cause instead.
    ASSERT_FALSE(QStandardPaths::findExecutable("desktop-file-validate").isEmpty())
        << "desktop-file-validate (desktop-file-utils, installed by scripts/bootstrap)";
    // The entry is named after the last part of the program path, whatever folder it lies in, and
    // a percent sign or space in that name is kept. The paths between them hold quotes,
    // backslashes, field codes, shell characters, a tab, a newline and letters outside ASCII.
    const struct {
        const char* path;
        bool hidden;
        const char* entryName;
    } cases[] = {
        {"/usr/bin/norvane-monitor", false, "norvane-monitor.desktop"},
        {"/opt/My Apps/norvane", true, "norvane.desktop"},
        {"/opt/quote\"d/it's/norvane-monitor", false, "norvane-monitor.desktop"},
        {"/opt/back\\slash/norvane-monitor", false, "norvane-monitor.desktop"},
        {"/opt/100%/%U/norvane-monitor", false, "norvane-monitor.desktop"},
        {"/opt/$HOME/`id`/(a)|b;c&d<e>~*?#/norvane-monitor", false, "norvane-monitor.desktop"},
        {"/opt/tab\there/new\nline/norvane-monitor", false, "norvane-monitor.desktop"},
        {"/opt/\xc3\xa9t\xc3\xa9/norvane 2%", false, "norvane 2%.desktop"},
    };
    for (const auto& c : cases) {
        // Each case gets its own folder. Several paths end in norvane-monitor and would otherwise
        // compete for the same entry file.
        TempRoot root;
        const QString path = QString::fromUtf8(c.path);
        SCOPED_TRACE(c.path);
        QString error;
        ASSERT_TRUE(LoginItems::add(path, c.hidden, &error)) << error.toStdString();
        const QList<LoginItems::Item> items = listed();
        ASSERT_EQ(items.size(), 1);
        EXPECT_EQ(items[0].programPath, path);
        EXPECT_EQ(items[0].hidden, c.hidden);
        EXPECT_EQ(items[0].entryPath, LoginItems::folder() + "/" + c.entryName);
        const Validation validation = validate(items[0].entryPath);
        EXPECT_EQ(validation.exitCode, 0) << validation.output.toStdString();
        EXPECT_FALSE(validation.output.contains("error")) << validation.output.toStdString();
        EXPECT_EQ(modeOf(items[0].entryPath), 0600u);
        EXPECT_EQ(modeOf(LoginItems::folder()), 0700u);
        const QByteArray text = [&] {
            QFile file(items[0].entryPath);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();
        // The leading newline matters: without it the search would also match the X-Norvane-Hidden
        // key, which is always written.
        EXPECT_FALSE(text.contains("\nHidden=")) << "Hidden=true would mean the entry is deleted";
        // Once the program is gone the entry starts nothing.
        const std::optional<DesktopEntry> entry = DesktopEntry::parse(text);
        ASSERT_TRUE(entry);
        // The value must equal the path as it is, percent signs and quotes included, because
        // TryExec is not subject to the quoting rules of Exec.
        EXPECT_EQ(entry->value("TryExec"), path);
        EXPECT_TRUE(text.contains(c.hidden ? "\nX-Norvane-Hidden=true\n" : "\nX-Norvane-Hidden=false\n"));
    }
}

TEST(LoginItems, ASecondAddOfTheSameProgramChangesNothing) {
    TempRoot root;
    ASSERT_TRUE(LoginItems::add("/usr/bin/norvane-monitor", false));
    const QMap<QString, QString> before = snapshot(LoginItems::folder());
    ASSERT_EQ(before.size(), 1);
    // The second spelling names the same file after cleaning the path, so it has to be recognised
    // as the program already listed.
    for (const char* samePath : {"/usr/bin/norvane-monitor", "/usr//bin/./norvane-monitor"}) {
        for (const bool hidden : {false, true}) {
            // With hidden set to true the call still succeeds and leaves the stored false as it
            // was: for a program already listed the flag is not updated.
            EXPECT_TRUE(LoginItems::add(samePath, hidden));
            EXPECT_EQ(snapshot(LoginItems::folder()), before) << samePath;
        }
    }
    // An entry of the user's own that starts the program already makes it an item.
    writeBytes(LoginItems::folder() + "/my-backup.desktop",
               "[Desktop Entry]\nType=Application\nName=Backup\nExec=/usr/bin/norvane %U\n");
    const QMap<QString, QString> withTheUsersEntry = snapshot(LoginItems::folder());
    // The program is recognised by its Exec line with %U left out, not by the file name. Otherwise
    // a norvane.desktop would appear beside my-backup.desktop and the program would start twice.
    EXPECT_TRUE(LoginItems::add("/usr/bin/norvane", false));
    EXPECT_EQ(snapshot(LoginItems::folder()), withTheUsersEntry);
}

// The entries of the user and of other programs, in every state the folder may hold them.
TEST(LoginItems, ForeignAndBrokenEntriesAreListedOrSkippedAndNeverChanged) {
    TempRoot root;
    const QString folder = LoginItems::folder();
    // Entry b names its program without a folder, so the expected path has to be looked up on PATH
    // in the same way.
    const QString shell = QStandardPaths::findExecutable("sh");
    ASSERT_FALSE(shell.isEmpty());
    // The letters fix the order of the result. Entry a has an Exec in a second group that must not
    // replace the first, and b uses CRLF and spaces around the equals sign. Entry c counts as
    // deleted through Hidden=true. The name in g has a lone 0xe9 byte, which is not valid UTF-8. A
    // dotfile and a file without the .desktop ending are not entries either.
    const QMap<QString, QByteArray> entries = {
        {"a-quoted.desktop", "# made by hand\n\n[Desktop Entry]\nName=A\nType=Application\n"
                             "Exec=\"/opt/a b/tool\" --start %U\nX-GNOME-Autostart-enabled=true\n"
                             "[Desktop Action x]\nExec=/elsewhere\n"},
        {"b-on-path.desktop", "[Desktop Entry]\r\nType = Application\r\nName=B\r\nExec = sh -c true\r\n"},
        {"c-deleted.desktop", "[Desktop Entry]\nType=Application\nName=C\nExec=/usr/bin/c\nHidden=true\n"},
        {"d-link.desktop", "[Desktop Entry]\nType=Link\nName=D\nURL=file:///tmp\n"},
        {"e-no-exec.desktop", "[Desktop Entry]\nType=Application\nName=E\n"},
        {"f-open-quote.desktop", "[Desktop Entry]\nType=Application\nName=F\nExec=\"/opt/f\n"},
        {"g-latin1.desktop", "[Desktop Entry]\nType=Application\nName=G\xe9\nExec=/usr/bin/g\n"},
        {"h-no-group.desktop", "Type=Application\nExec=/usr/bin/h\n"},
        {"i-bad-code.desktop", "[Desktop Entry]\nType=Application\nName=I\nExec=/usr/bin/i %z\n"},
        {"j-relative.desktop", "[Desktop Entry]\nType=Application\nName=J\nExec=bin/j\n"},
        {"k-not-found.desktop", "[Desktop Entry]\nType=Application\nName=K\nExec=no-such-program-k\n"},
        {"l-no-equals.desktop", "[Desktop Entry]\nType=Application\nExec=/usr/bin/l\njunk\n"},
        {"m-ours.desktop",
         "[Desktop Entry]\nType=Application\nName=M\nExec=/usr/bin/m\nX-Norvane-Hidden=true\n"},
        {".n-dotfile.desktop", "[Desktop Entry]\nType=Application\nName=N\nExec=/usr/bin/n\n"},
        {"o-notes.txt", "[Desktop Entry]\nType=Application\nName=O\nExec=/usr/bin/o\n"},
    };
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        writeBytes(folder + "/" + it.key(), it.value());
    // A folder can bear an entry's name as well, and must be passed over.
    ASSERT_TRUE(QDir().mkpath(folder + "/p-folder.desktop"));
    const QMap<QString, QString> before = snapshot(folder);

    const QList<LoginItems::Item> items = listed();
    QStringList programs;
    for (const LoginItems::Item& item : items)
        programs << QFileInfo(item.entryPath).fileName() + " " + item.programPath +
                        (item.hidden ? " hidden" : "");
    EXPECT_EQ(programs, QStringList({"a-quoted.desktop /opt/a b/tool", "b-on-path.desktop " + shell,
                                     "m-ours.desktop /usr/bin/m hidden"}));

    // A foreign or unreadable entry under the name the program's own entry would take stays.
    for (const char* program :
         {"/usr/bin/a-quoted", "/usr/bin/f-open-quote", "/usr/bin/g-latin1", "/usr/bin/c-deleted"}) {
        QString error;
        // The name alone decides the clash: a-quoted.desktop starts /opt/a b/tool, so it does not
        // count as the entry for /usr/bin/a-quoted, yet it occupies the file that one would need.
        EXPECT_FALSE(LoginItems::add(program, false, &error)) << program;
        EXPECT_TRUE(error.contains("not one of ours")) << error.toStdString();
    }
    // Covers both the listing and the four refused additions, since the snapshot was taken before
    // them.
    EXPECT_EQ(snapshot(folder), before);
}

// Both programs map to norvane-monitor.desktop. That entry was written by add itself, so it may be
// overwritten, and the path and hidden flag of the later call win.
TEST(LoginItems, AnEntryOfOursForAnotherPlaceOfTheProgramIsReplaced) {
    TempRoot root;
    ASSERT_TRUE(LoginItems::add("/opt/old/norvane-monitor", false));
    ASSERT_TRUE(LoginItems::add("/usr/bin/norvane-monitor", true));
    const QList<LoginItems::Item> items = listed();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].programPath, "/usr/bin/norvane-monitor");
    EXPECT_TRUE(items[0].hidden);
}

TEST(LoginItems, PathsNoEntryCanStartAreRefused) {
    TempRoot root;
    // An empty path, relative paths, the root folder, which has no file name, and the control
    // characters 0x01 and 0x7f. Tabs and newlines are accepted, as the validator test shows.
    for (const QString& path : {QString(), QString("norvane-monitor"), QString("bin/norvane"), QString("/"),
                                QString("/usr/bin/nor\x01vane"), QString("/usr/bin/nor\x7fvane")}) {
        QString error;
        EXPECT_FALSE(LoginItems::add(path, false, &error)) << path.toStdString();
        EXPECT_FALSE(error.isEmpty());
    }
    // The path is checked before anything is created, so a refusal does not even leave an empty
    // folder.
    EXPECT_FALSE(QFileInfo::exists(LoginItems::folder()));
}

TEST(LoginItems, AFolderThatCannotBeReadIsAnErrorNotAnEmptyList) {
    TempRoot root;
    // A plain file takes the place of the folder. That must stay distinct from a folder that is
    // missing, for which list() gives an empty list.
    writeBytes(LoginItems::folder(), "a file where the folder should be");
    QString error;
    EXPECT_FALSE(LoginItems::list(&error).has_value());
    EXPECT_TRUE(error.contains(LoginItems::folder()));
    EXPECT_FALSE(LoginItems::add("/usr/bin/norvane-monitor", false));
}

TEST(LoginItems, RemoveDeletesTheEntryOnly) {
    TempRoot root;
    ASSERT_TRUE(LoginItems::add("/usr/bin/norvane-monitor", false));
    const LoginItems::Item item = listed().value(0);
    ASSERT_TRUE(LoginItems::remove(item));
    EXPECT_FALSE(QFileInfo::exists(item.entryPath));
    EXPECT_TRUE(QFileInfo(LoginItems::folder()).isDir());
    QString error;
    // The entry is already gone, so a second removal reports an error that names the file instead
    // of succeeding quietly.
    EXPECT_FALSE(LoginItems::remove(item, &error));
    EXPECT_TRUE(error.contains(item.entryPath));
}

TEST(DesktopEntry, ExecLinesSplitIntoArgumentsAsTheLauncherSplitsThem) {
    // An empty pair of quotes is an argument, so it yields an empty string. A lone %U vanishes, %f
    // inside an argument leaves "--file=", and %% becomes one percent sign. An open quote, an
    // unknown code or a percent sign at the end makes the whole line invalid, which is nullopt,
    // while an empty line is valid and has no arguments.
    const struct {
        const char* exec;
        std::optional<QStringList> arguments;
    } cases[] = {
        {"/usr/bin/x", QStringList{"/usr/bin/x"}},
        {"  /usr/bin/x   --a  b ", QStringList{"/usr/bin/x", "--a", "b"}},
        {"\"/opt/a b/x\" \"\"", QStringList{"/opt/a b/x", ""}},
        {"\"/opt/\\\"q\\\"/\\`x\\`/\\$y/\\\\z\"", QStringList{"/opt/\"q\"/`x`/$y/\\z"}},
        {"x 100%% %U --file=%f", QStringList{"x", "100%", "--file="}},
        {"\"/opt/x", std::nullopt},
        {"x %z", std::nullopt},
        {"x 100%", std::nullopt},
        {"", QStringList{}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DesktopEntry::execArguments(QString::fromUtf8(c.exec)), c.arguments) << c.exec;
}

TEST(DesktopEntry, StringEscapesAreUndoneBeforeTheExecRules) {
    // The file text has four backslashes between a and b. Undoing the string escapes leaves two,
    // and the quoting rules of Exec then leave one. The \s after the closing quote becomes a space
    // and adds no argument.
    const std::optional<DesktopEntry> entry =
        DesktopEntry::parse("[Desktop Entry]\nExec=\"/a\\\\\\\\b\" \\s\nName=\\sx\\ty\\nz\\r\\q\n");
    ASSERT_TRUE(entry.has_value());
    // The sequence \q is not a known escape and keeps its backslash, while \s, \t, \n and \r are
    // replaced.
    EXPECT_EQ(entry->value("Name"), " x\ty\nz\r\\q");
    EXPECT_EQ(DesktopEntry::execArguments(entry->value("Exec")), QStringList({"/a\\b"}));
    for (const QString& argument : {QString("/plain/path"), QString(" lead"), QString("a\\b\"c$d`e%f\ng")}) {
        // Writing applies the two layers in the reverse order of reading: first the Exec quoting,
        // then the string escapes. Swapping them would break the argument that holds a backslash,
        // a quote and a newline.
        const QString line =
            "[Desktop Entry]\nExec=" + DesktopEntry::escaped(DesktopEntry::execArgument(argument));
        const std::optional<DesktopEntry> written = DesktopEntry::parse(line.toUtf8());
        ASSERT_TRUE(written.has_value());
        EXPECT_EQ(DesktopEntry::execArguments(written->value("Exec")), QStringList({argument}));
    }
}

} // namespace
