// Every path the package's programs and files name is in the package: unpacked into a scratch
// root, the places the programs' table, their compiled-in names, the polkit action, the units and
// the desktop entries point to all lie in the tree. Then the tree's own uninstall helper, started
// as pkexec would start it, removes the package's files from that root and nothing else, whatever
// its manifest says.

#include "FakePkexec.h"
#include "HostPaths.h"
#include "PackagingTools.h"
#include "PropertyList.h"
#include "RecordingTool.h"
#include "TempRoot.h"
#include "UninstallExecutor.h"
#include "UninstallPlan.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace {

// The value of a key of a desktop entry or unit, the first of that name.
QString keyOf(const QString& text, const QString& key) {
    const QRegularExpression line("^" + QRegularExpression::escape(key) + "=(.*)$",
                                  QRegularExpression::MultilineOption);
    return line.match(text).captured(1).trimmed();
}

// The program of an Exec or ExecStart value: its first word, unquoted.
QString programOf(const QString& command) {
    if (command.startsWith('"'))
        return command.mid(1).section('"', 0, 0);
    return command.section(' ', 0, 0);
}

// Each brand's package, made from the same build.
class PackagePaths : public testing::TestWithParam<QString> {
protected:
    void SetUp() override {
        const QString package = packageFile(GetParam());
        ASSERT_FALSE(package.isEmpty()) << "the step Packaging.BuildPackage makes the package";
        tree = root.path("scratch root");
        const ToolRun unpack = runTool("dpkg-deb", {"-x", package, tree});
        ASSERT_TRUE(unpack.succeeded()) << unpack.report();
        files = filesBelow(tree);
    }

    // A path of the installed system, where the tree has it.
    QString inTree(const QString& installed) const { return tree + installed; }

    // Each path that the tree does not hold, with what names it.
    void expectInTree(const QString& installed, const QString& namedBy) {
        if (!QFileInfo::exists(inTree(installed)))
            missing.append(installed + " (named by " + namedBy + ")");
    }

    TempRoot root;
    QString tree;
    QStringList files;
    QStringList missing;
};

TEST_P(PackagePaths, EveryPathTheProgramsAndEntriesNameIsInThePackage) {
    // The configuration table, found beside the programs, names its places with the install's
    // folders; the transfer tools are the storage service's, not the package's.
    const QString resources = "/usr/share/norvane";
    const QVariantMap table = PropertyList::readDictionary(inTree(resources + "/Localizable.plist"));
    ASSERT_FALSE(table.isEmpty());
    const QStringList serviceTools = {"ExecuterPath", "ExecuterPathOrka", "SchedulerExecuterPath"};
    const QList<QPair<QString, QString>> placeholders = {
        {"${BIN}", "/usr/bin"}, {"${PREFIX}", "/usr"}, {"${RESOURCES}", resources}};
    int placed = 0;
    for (auto entry = table.cbegin(); entry != table.cend(); ++entry) {
        const QString value = entry.value().toString();
        for (const auto& [placeholder, folder] : placeholders) {
            if (value.startsWith(placeholder) && !serviceTools.contains(entry.key())) {
                expectInTree(folder + value.mid(placeholder.size()), "the table's " + entry.key());
                ++placed;
            }
        }
    }
    EXPECT_GT(placed, 0) << "the table names no place of the install";

    // What the programs find by name beside themselves: the uninstaller its helper, the monitor
    // and the application the brand's help page.
    expectInTree("/usr/bin/norvane-uninstall-helper", "the uninstaller");
    expectInTree(resources + "/" + brandName(GetParam()) + "Help/index.html", "the help menus");
    // The brand's own tables and names, whichever brand the build was configured for.
    for (const char* table : {"Localizable.plist", "Resource.plist", "ErrorMessages.plist"}) {
        EXPECT_EQ(textOf(inTree(resources + "/" + table)),
                  textOf(QStringLiteral(NORVANE_SOURCE_FOLDER) + "/resources/" + GetParam() + "/" + table))
            << table;
    }
    EXPECT_EQ(keyOf(textOf(inTree("/usr/share/applications/norvane.desktop")), "Name"),
              brandName(GetParam()));
    // No program names a path of another prefix; the paths they name in full are in the tree.
    const QRegularExpression fullPath(R"((/usr|/etc)/[A-Za-z0-9._+/-]*norvane[A-Za-z0-9._+/-]*)");
    for (const QString& file : files) {
        if (!file.startsWith("usr/bin/"))
            continue;
        QFile binary(tree + "/" + file);
        ASSERT_TRUE(binary.open(QIODevice::ReadOnly));
        const QString contents = QString::fromLatin1(binary.readAll());
        EXPECT_FALSE(contents.contains("/usr/local/")) << qPrintable(file);
        for (const QRegularExpressionMatch& match : fullPath.globalMatch(contents))
            expectInTree(match.captured(0), file);
        // Each program has its manual page.
        expectInTree("/usr/share/man/man1/" + QFileInfo(file).fileName() + ".1.gz", file);
    }

    // pkexec runs the helper only at the path its action names.
    const QString policy = "/usr/share/polkit-1/actions/org.norvane.uninstall.policy";
    const QString helper = FakePkexec::execPath(inTree(policy));
    EXPECT_EQ(helper, "/usr/bin/norvane-uninstall-helper");
    expectInTree(helper, policy);

    // The units start programs of the tree, and the desktop entries (the uninstaller's among them)
    // start them and show an icon of the tree.
    QStringList entryPrograms;
    for (const QString& file : files) {
        const QString text = textOf(tree + "/" + file);
        if (file.endsWith(".service")) {
            expectInTree(programOf(keyOf(text, "ExecStart")), file);
        } else if (file.endsWith(".desktop")) {
            const QString program = programOf(keyOf(text, "Exec"));
            entryPrograms.append(QFileInfo(program).fileName());
            expectInTree(program, file);
            expectInTree(keyOf(text, "TryExec"), file);
            expectInTree("/usr/share/icons/hicolor/scalable/apps/" + keyOf(text, "Icon") + ".svg", file);
        }
    }
    EXPECT_TRUE(entryPrograms.contains("norvane-uninstaller")) << qPrintable(entryPrograms.join(", "));
    EXPECT_EQ(missing, QStringList());
}

// The helper of the tree, started by a pkexec that honours the action's path below the scratch
// root, removes exactly the package's files there: lines its manifest should never hold (a file
// outside the install, a way out with "..", a line of 10,000 characters) and requests for them, or
// for the machine's own files, remove nothing.
TEST_P(PackagePaths, TheTreesHelperRemovesExactlyThePackagesFilesBelowItsRoot) {
    const QString manifest = inTree("/usr/share/norvane/install-manifest.txt");
    const QStringList listed = textOf(manifest).split('\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(listed.isEmpty());
    QDir().mkpath(tree + "/home/bob");
    const QStringList kept = {"/home/bob/keep", "/usr/bin/neighbour", "/etc/other.conf"};
    for (const QString& path : kept) {
        QFile file(inTree(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QStringList bad = {"/home/bob/keep", "/usr/share/../../home/bob/keep",
                             "/usr/share/" + QString(10000, 'a'), inTree("/home/bob/keep")};
    {
        QFile appended(manifest);
        ASSERT_TRUE(appended.open(QIODevice::Append));
        appended.write((bad.join('\n') + '\n').toUtf8());
    }
    const QString fakePkexec = root.path("pkexec");
    ASSERT_TRUE(FakePkexec::write(fakePkexec,
                                  inTree("/usr/share/polkit-1/actions/org.norvane.uninstall.policy"), tree));

    // The machine's own helper path is not the tree's: refused, as pkexec refuses it.
    QProcess refused;
    refused.start(fakePkexec, {"/usr/bin/norvane-uninstall-helper"});
    ASSERT_TRUE(refused.waitForFinished(60000));
    EXPECT_EQ(refused.exitCode(), 127);

    QProcess helper;
    helper.start(fakePkexec, {inTree("/usr/bin/norvane-uninstall-helper")});
    ASSERT_TRUE(helper.waitForStarted(60000));
    QStringList requests;
    for (const QString& path : listed)
        requests.append(inTree(path));
    requests += bad;
    requests.append("/usr/share/norvane/install-manifest.txt");
    helper.write((requests.join('\n') + '\n').toUtf8());
    helper.closeWriteChannel();
    ASSERT_TRUE(helper.waitForFinished(60000));
    const QStringList answers =
        QString::fromUtf8(helper.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(answers.size(), requests.size() + 1) << qPrintable(answers.join('\n'));
    EXPECT_EQ(answers.first(), "ready");
    for (qsizetype index = 0; index < listed.size(); ++index)
        EXPECT_EQ(answers[index + 1], "removed " + requests[index]);
    for (qsizetype index = listed.size(); index < requests.size(); ++index)
        EXPECT_TRUE(answers[index + 1].startsWith("refused ")) << qPrintable(answers[index + 1].left(200));

    QStringList left = filesBelow(tree);
    QStringList expected;
    for (const QString& path : kept)
        expected.append(path.mid(1));
    expected.sort();
    EXPECT_EQ(left, expected);
}

// Hears a run: the refusal, when there is one, and each step's outcome.
class RunReport : public UninstallReport {
public:
    void stepDone(const UninstallStep& step, const QString& outcome) override {
        outcomes << step.describe() + " => " + outcome;
    }
    void progress() override {}
    void refused(const QString& reason) override { refusal = reason; }
    QStringList outcomes;
    QString refusal;
};

// The uninstaller's run as the tree's programs make it (their table, their helper beside them,
// the action's path below the scratch root): the package's files go, the autostart entry in the
// tree's /etc with them, and so do the running user's own files; another user's stay.
TEST_P(PackagePaths, TheUninstallerRemovesThePackageAndTheRunningUsersFilesOnly) {
    qputenv("NORVANE_BIN", QFile::encodeName(inTree("/usr/bin")));
    qputenv("NORVANE_PREFIX", QFile::encodeName(inTree("/usr")));
    qputenv("NORVANE_RESOURCES", QFile::encodeName(inTree("/usr/share/norvane")));
    const QStringList own = {HostPaths::applicationSupportFolder() + "/Logs/Traces/daemon-trace.log",
                             HostPaths::configHome() + "/norvane/ApplicationPreferences.plist"};
    const QStringList others = {root.path("home/bob/.local/share/norvane/Scheduler/Schedules.plist"),
                                root.path("home/bob/.config/norvane/ApplicationPreferences.plist")};
    for (const QString& path : own + others) {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QString tools = root.path("tools");
    QDir().mkpath(tools);
    ASSERT_TRUE(FakePkexec::write(tools + "/pkexec",
                                  inTree("/usr/share/polkit-1/actions/org.norvane.uninstall.policy"), tree));
    ASSERT_TRUE(RecordingTool::write(tools + "/systemctl", tools + "/systemctl.log"));
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(tools));

    RunReport report;
    UninstallExecutor().run(UninstallPlan::build(HostPaths::programsFolder() + "/norvane-uninstall-helper"),
                            report);
    qputenv("PATH", path);

    EXPECT_TRUE(report.refusal.isEmpty()) << qPrintable(report.refusal);
    EXPECT_EQ(filesBelow(tree), QStringList()) << qPrintable(report.outcomes.join('\n'));
    for (const QString& file : own)
        EXPECT_FALSE(QFileInfo::exists(file)) << qPrintable(file);
    for (const QString& file : others)
        EXPECT_TRUE(QFileInfo::exists(file)) << qPrintable(file);
}

INSTANTIATE_TEST_SUITE_P(Brands, PackagePaths, testing::Values("norvane", "tessary"),
                         [](const testing::TestParamInfo<QString>& info) {
                             return info.param.toStdString();
                         });

} // namespace
