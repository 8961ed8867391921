// `cmake --install` of the build: into a staging folder with the package's /usr prefix, and into a
// prefix of its own whose path holds blanks, non-ASCII letters and characters the unit and the
// desktop entries must escape. Each install puts down exactly the listed files with the modes of
// installed files, whatever the installing user's umask, names the installed programs (never the
// build folder) in the unit and the entries, leaves the host's units alone, and names in its
// manifest the folders it made.

#include "DesktopEntry.h"
#include "InstallManifest.h"
#include "PackagingTools.h"
#include "RecordingTool.h"
#include "UninstallHelper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

struct InstallCase {
    const char* name;
    // Installed as the package is, with the /usr prefix below DESTDIR; else into a prefix of its own.
    bool packageLayout;
};

void PrintTo(const InstallCase& installCase, std::ostream* out) {
    *out << installCase.name;
}

class Install : public testing::TestWithParam<InstallCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch.isValid());
        previousUmask = ::umask(0077);
        const QString tools = scratch.filePath("tools");
        QDir().mkpath(tools);
        ASSERT_TRUE(RecordingTool::write(tools + "/systemctl", systemctlLog()));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("PATH", tools + ":" + environment.value("PATH"));
        QString prefix;
        if (GetParam().packageLayout) {
            tree = scratch.filePath("stage dir ø");
            prefix = "/usr";
            layout = packageLayout();
            environment.insert("DESTDIR", tree);
        } else {
            tree = scratch.filePath("opt/Nor vane ø %d $HOME");
            prefix = tree;
            layout = {"", "etc"};
            environment.remove("DESTDIR");
        }
        installedBin = prefix + "/bin";
        install =
            runTool(QStringLiteral(NORVANE_CMAKE),
                    {"--install", QStringLiteral(NORVANE_BUILD_FOLDER), "--prefix", prefix}, environment);
        ASSERT_TRUE(install.succeeded()) << install.report();
    }
    void TearDown() override { ::umask(previousUmask); }

    QString systemctlLog() const { return scratch.filePath("systemctl-calls"); }

    // Where the install put the prefix's files, and its configuration folder: /etc for the
    // package's /usr, <prefix>/etc for any other prefix.
    QString prefixFolder() const { return GetParam().packageLayout ? tree + "/usr" : tree; }
    QString sysconfFolder() const { return tree + "/etc"; }

    QTemporaryDir scratch;
    mode_t previousUmask = 0;
    QString tree;
    TreeLayout layout;
    QString installedBin;
    ToolRun install;
};

TEST_P(Install, PutsDownTheListedFilesWithInstalledModesAndCallsNoSystemctl) {
    const QStringList expected = expectedFiles(layout);
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(listDifference(expected, filesBelow(tree)), "");
    EXPECT_EQ(wrongModes(tree, layout), QStringList());
    EXPECT_EQ(RecordingTool::calls(systemctlLog()), QStringList()) << "the install changed units";
}

TEST_P(Install, EntriesStartTheInstalledPrograms) {
    const struct {
        QString entry;
        const char* program;
        QString name;
    } entries[] = {
        {sysconfFolder() + "/xdg/autostart/norvane-monitor.desktop", "norvane-monitor",
         NORVANE_BRAND_NAME " Monitor"},
        {prefixFolder() + "/share/applications/norvane.desktop", "norvane", NORVANE_BRAND_NAME},
        {prefixFolder() + "/share/applications/norvane-uninstaller.desktop", "norvane-uninstaller",
         NORVANE_BRAND_NAME " Uninstaller"},
    };
    for (const auto& e : entries) {
        SCOPED_TRACE(e.entry.toStdString());
        const ToolRun validation = runTool("desktop-file-validate", {e.entry});
        EXPECT_TRUE(validation.succeeded()) << validation.report();
        EXPECT_EQ(validation.output, "") << validation.report();
        const std::optional<DesktopEntry> entry = DesktopEntry::read(e.entry);
        ASSERT_TRUE(entry);
        const QString program = installedBin + "/" + e.program;
        EXPECT_EQ(DesktopEntry::execArguments(entry->value("Exec")), QStringList{program});
        EXPECT_EQ(entry->value("TryExec"), program);
        EXPECT_EQ(entry->value("Name"), e.name);
        EXPECT_EQ(entry->value("Icon"), "norvane");
    }
}

// systemd's own check reads a unit with its program's path as written: for the /usr prefix on a
// copy whose ExecStart is the staged program, as /usr/bin is the host's.
void verifyUnit(const QString& prefix, const QString& scratchFolder, bool packageLayout, const QString& name,
                const QStringList& expectedLines) {
    const QString unit = prefix + "/lib/systemd/user/" + name + ".service";
    QFile file(unit);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
    for (const QString& line : expectedLines)
        EXPECT_TRUE(lines.contains(line)) << line.toStdString();

    QString checked = unit;
    const QString written = "ExecStart=/usr/bin/" + name;
    if (packageLayout) {
        EXPECT_TRUE(lines.contains(written));
        const QString copies = scratchFolder + "/unit copy";
        QDir().mkpath(copies);
        checked = copies + "/" + name + ".service";
        QFile copy(checked);
        ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
        const QString staged = QString("ExecStart=\"%1/bin/%2\"").arg(prefix, name);
        copy.write(QStringList(lines).replaceInStrings(written, staged).join('\n').toUtf8());
    }
    const QString runtime = scratchFolder + "/runtime";
    ASSERT_TRUE(QDir().mkpath(runtime));
    ASSERT_TRUE(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_RUNTIME_DIR", runtime);
    const ToolRun verify = runTool("systemd-analyze", {"--user", "verify", checked}, environment);
    EXPECT_TRUE(verify.succeeded()) << verify.report();
    EXPECT_FALSE(verify.errors.contains(name)) << verify.report();
}

// The unit starts with the graphical session and stops with it (a daemon that outlived the
// session could draw no window), and a crash loop ends at its start limit.
TEST_P(Install, TheUnitStartsTheInstalledDaemonWithTheGraphicalSession) {
    verifyUnit(prefixFolder(), scratch.path(), GetParam().packageLayout, "norvane-daemon",
               {"PartOf=graphical-session.target", "After=graphical-session.target",
                "WantedBy=graphical-session.target", "Restart=on-failure", "StartLimitIntervalSec=300",
                "StartLimitBurst=5"});
}

// The agent ends itself to be started afresh whenever its user's state changes, so its unit
// restarts it always, after a pause, within the start limits.
TEST_P(Install, TheAgentsUnitRestartsItWheneverItEnds) {
    verifyUnit(prefixFolder(), scratch.path(), GetParam().packageLayout, "norvane-webmanagement",
               {"PartOf=graphical-session.target", "After=graphical-session.target",
                "WantedBy=graphical-session.target", "Restart=always", "RestartSec=5",
                "StartLimitIntervalSec=300", "StartLimitBurst=10"});
}

// Every outside program the helper would run fails, as if it were not there.
class NoTools : public HelperCommandRunner {
public:
    int run(const QString&, const QStringList&, QString*) override { return 1; }
};

// The manifest names the folders the install made: below a prefix of its own, every folder on the
// way to its files, also after an install again over the first, and the uninstall helper, asked
// for every listed file, leaves the prefix empty. A staged install names none: the package's
// folders are dpkg's.
TEST_P(Install, TheManifestNamesTheFoldersTheInstallMadeAndTheHelperLeavesNoneBehind) {
    const QString manifestPath = prefixFolder() + "/share/norvane/install-manifest.txt";
    InstallManifest manifest;
    QString error;
    ASSERT_TRUE(manifest.read(manifestPath, &error)) << qPrintable(error);
    if (GetParam().packageLayout) {
        EXPECT_EQ(manifest.folders(), QStringList());
        return;
    }
    const ToolRun again =
        runTool(QStringLiteral(NORVANE_CMAKE),
                {"--install", QStringLiteral(NORVANE_BUILD_FOLDER), "--prefix", prefixFolder()});
    ASSERT_TRUE(again.succeeded()) << again.report();
    ASSERT_TRUE(manifest.read(manifestPath, &error)) << qPrintable(error);
    QStringList made;
    for (const QString& file : expectedFiles(layout)) {
        for (QString folder = QFileInfo(file).path(); folder != "."; folder = QFileInfo(folder).path())
            made << prefixFolder() + "/" + folder;
    }
    made.removeDuplicates();
    made.sort();
    QStringList named = manifest.folders();
    named.sort();
    EXPECT_EQ(listDifference(made, named), "");
    EXPECT_FALSE(install.errors.contains("Whether the install made")) << install.report();
    EXPECT_FALSE(again.errors.contains("Whether the install made")) << again.report();

    NoTools tools;
    UninstallHelper helper(manifestPath, prefixFolder(), tools);
    ASSERT_TRUE(helper.load(&error)) << qPrintable(error);
    for (const QString& file : manifest.files())
        EXPECT_EQ(helper.handle(file), "removed " + file);
    EXPECT_TRUE(QFileInfo(prefixFolder()).isDir());
    EXPECT_EQ(
        QDir(prefixFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
        QStringList());
}

INSTANTIATE_TEST_SUITE_P(Layouts, Install,
                         testing::Values(InstallCase{"PackagePrefixBelowDestdir", true},
                                         InstallCase{"OwnPrefixWithBlanksAndSigns", false}),
                         [](const testing::TestParamInfo<InstallCase>& info) { return info.param.name; });

} // namespace

namespace {

// systemd runs no program whose path holds a quote: an install to such a prefix stops with the
// reason instead of writing a unit that could never start.
TEST(InstallRefusal, APrefixNoUnitCanStartFromIsRefused) {
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const ToolRun install =
        runTool(QStringLiteral(NORVANE_CMAKE), {"--install", QStringLiteral(NORVANE_BUILD_FOLDER), "--prefix",
                                                scratch.filePath("it's here")});
    EXPECT_FALSE(install.succeeded());
    EXPECT_TRUE(install.errors.contains("A systemd unit cannot start a program below this install prefix"))
        << install.report();
}

} // namespace
