/*
 * Builds the uninstaller's plan inside a made-up installation, runs it dry and compares the
 * recorded lines with a golden text file. The world has to exist before the plan is built, because
 * it supplies the configuration table and paths the plan is made from; the run then fills the
 * runner's record and the report. Parts that differ between machines are replaced by marks before
 * the comparison. Damaged table values are tried in child processes, and a last test compares two
 * keys in each brand's own table.
 */
#include "UninstallPlan.h"
#include "DryRunRunner.h"
#include "HostPaths.h"
#include "PropertyList.h"
#include "TraceCapture.h"
#include "UninstallWorld.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

namespace {

const QString kHelper = QStringLiteral("/usr/bin/norvane-uninstall-helper");

// Stays silent and only keeps what it is told; an empty refusal after a run means that the run was
// not refused.
class CountingReport : public UninstallReport {
public:
    void stepDone(const UninstallStep&, const QString&) override { ++steps; }
    void progress() override { ++progresses; }
    void refused(const QString& reason) override { refusal = reason; }
    int steps = 0;
    int progresses = 0;
    QString refusal;
};

// The record with the fixture's own parts named as the golden list names them.
QStringList portableRecord(const UninstallWorld& world, const QStringList& record) {
    QStringList lines;
    for (QString line : record) {
        line.replace(world.root().path(), "<ROOT>");
        // The unique name of an empty text is just the part that all the unique names share, so a
        // program recorded as that part plus "moni" becomes "<NV>moni".
        line.replace(uniqueName(QString()), "<NV>");
        // The slashes on both sides keep longer names whole: for a user "al", "/home/al/" changes
        // and "/home/alice/" does not.
        line.replace("/" + HostPaths::userName() + "/", "/<USER>/");
        lines << line;
    }
    return lines;
}

// Empty lines are skipped. A missing file is recorded as a failure and gives an empty list, since
// ASSERT cannot be used in a function that returns a value.
QStringList goldenList() {
    QFile file(QStringLiteral(NORVANE_UNINSTALL_GOLDEN) + "/dry-run.txt");
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

} // namespace

TEST(UninstallPlan, DryRunRecordsTheOrderedPlan) {
    UninstallWorld world;
    DryRunRunner runner;
    CountingReport report;
    const UninstallPlan plan = UninstallPlan::build(kHelper);
    runner.run(plan, report);

    EXPECT_TRUE(plan.problems().isEmpty()) << qPrintable(plan.problems().join("; "));
    EXPECT_EQ(portableRecord(world, runner.record()).join('\n'), goldenList().join('\n'));
    // The progress count is not tied to the number of steps: the test below expects 17 as well
    // when a step has been left out.
    EXPECT_EQ(report.progresses, 17);
    EXPECT_TRUE(report.refusal.isEmpty());
}

// A key the table lacks is looked up as its own text, a relative path; an empty one as "" (or,
// filled, "/"). Either must leave its step out, before any step runs, and leave the rest.
TEST(UninstallPlan, BadValuesLeaveTheirStepOutAndTheRestStands) {
    struct Case {
        const char* key;
        QVariant value; // invalid: the key is removed
        const char* missingLine;
        // A unit that no key names is still one of the installed files: the helper gets it with them.
        bool withTheInstalledFiles = false;
    };
    // With a bad DaemonPlist this line leaves its own place in the golden list and is expected
    // right after the line of the uninstall helper program, so it moves instead of vanishing.
    const char* unit = "helper <ROOT>/usr/lib/systemd/user/norvane-daemon.service";
    const Case cases[] = {
        {"DaemonPlist", QVariant(), unit, true},
        {"DaemonPlist", "", unit, true},
        {"DaemonPlist", "/", unit, true},
        {"DaemonPlist", "lib/systemd/user/norvane-daemon.service", unit, true},
        {"ApplicationPreferenceFile", QVariant(),
         "remove <ROOT>/home/<USER>/.config/norvane/ApplicationPreferences.plist"},
        {"ApplicationPreferenceFile", "%@",
         "remove <ROOT>/home/<USER>/.config/norvane/ApplicationPreferences.plist"},
        {"ApplicationPreferenceFile", "${ROOT}/etc/passwd",
         "remove <ROOT>/home/<USER>/.config/norvane/ApplicationPreferences.plist"},
        {"ShortcutPath", "", "remove <ROOT>/home/<USER>/.local/share/norvane/Users/<USER>/Shortcuts"},
        {"DaemonUnloadCommand", QVariant(), "systemctl --user disable --now norvane-daemon.service"},
        {"DaemonUnloadCommand", "--global", "systemctl --user disable --now norvane-daemon.service"},
        {"MonitorExecName", "../norvane-monitor", "kill <ROOT>/usr/bin/<NV>moni"},
        {"MonitorExecName", "", "kill <ROOT>/usr/bin/<NV>moni"},
        {"UninstallerFilePath", "Uninstall.plist",
         "request KILLDAEMON <ROOT>/home/<USER>/.local/share/norvane/Uninstall.plist"},
    };
    // Each case runs in a child process that reports through its exit code. The expected record is
    // the golden list without the missing line, or with it moved. The child exits with 0 only if
    // the record matches, exactly one problem is reported and starts with the key, the trace names
    // the key too, and the progress count is still 17. Otherwise it prints the record and the
    // problems first.
    for (const Case& c : cases) {
        // A removed key and an empty value both print as nothing after the equals sign, so the
        // first two cases share one trace text.
        SCOPED_TRACE(std::string(c.key) + " = " + c.value.toString().toStdString());
        ASSERT_EXIT(
            {
                UninstallWorld world("norvane", [&c](QVariantMap& table) {
                    // Storing an invalid value would leave the key in the table; removing it is
                    // what makes the lookup fall back to the key's own text.
                    if (c.value.isValid())
                        table[c.key] = c.value;
                    else
                        table.remove(c.key);
                });
                TraceCapture trace;
                DryRunRunner runner;
                CountingReport report;
                const UninstallPlan plan = UninstallPlan::build(kHelper);
                runner.run(plan, report);
                QStringList expected = goldenList();
                expected.removeOne(c.missingLine);
                if (c.withTheInstalledFiles)
                    expected.insert(expected.indexOf("helper <ROOT>/usr/bin/norvane-uninstall-helper") + 1,
                                    c.missingLine);
                const QStringList record = portableRecord(world, runner.record());
                const bool same = record == expected;
                const bool said = plan.problems().size() == 1 && plan.problems().first().startsWith(c.key) &&
                                  trace.contains(c.key);
                if (!same || !said || report.progresses != 17)
                    std::fprintf(stderr, "record:\n%s\nproblems: %s\n", qPrintable(record.join('\n')),
                                 qPrintable(plan.problems().join("; ")));
                std::fflush(stderr);
                _exit(same && said && report.progresses == 17 ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

// The uninstaller writes the request under its key, the daemon polls it under its own: the two
// must name one file in each brand.
TEST(UninstallPlan, TheRequestFileIsTheOneTheDaemonPolls) {
    for (const char* brand : {"norvane", "tessary"}) {
        SCOPED_TRACE(brand);
        const QVariantMap table = PropertyList::readDictionary(QStringLiteral(NORVANE_SOURCE_RESOURCES) +
                                                               "/" + brand + "/Localizable.plist");
        // Checked first, because two absent keys would both give an invalid value and compare as
        // equal.
        ASSERT_TRUE(table.contains("UninstallerFilePath"));
        EXPECT_EQ(table.value("UninstallerFilePath"), table.value("UninstallPath"));
    }
}
