#include "ClassicEngine.h"
#include "EngineCommandLineRows.h"
#include "OrkaEngine.h"
#include "RunProfile.h"
#include "TempRoot.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace EngineRows;

class EngineCommandLine : public ::testing::Test {
protected:
    // The run's files in the temporary root; each engine's list holds one path.
    EngineStart startFor(const Row& row) const { return startForRow(row, folder); }
    static std::unique_ptr<EngineKind> kindOf(Kind kind) {
        if (kind == Kind::Orka)
            return std::make_unique<OrkaEngine>();
        return std::make_unique<ClassicEngine>();
    }

    TempRoot root;
    const QString folder = root.path("run");
    const bool made = QDir().mkpath(folder);
};

TEST_F(EngineCommandLine, EachProfileKindWayAndEngineGivesItsTablesLine) {
    for (const Row& row : kRows) {
        const RunProfile profile =
            row.profile == Profile::Daemon ? RunProfile::daemon() : RunProfile::application();
        const EngineKind::CommandLine line = kindOf(row.kind)->commandLine(profile, startFor(row));
        EXPECT_TRUE(line.isComplete()) << row.name << ": " << line.missing.toStdString();
        EXPECT_EQ(line.arguments, QString(row.expected).replace("{r}", folder).split(' ')) << row.name;
    }
}

// Which stored switch turns the multiple-computer folder on, and whether an empty list still goes
// there, differ between the programs and the kinds.
TEST_F(EngineCommandLine, TheMultipleComputerFolderFollowsTheProfilesRuleForTheSwitchAndTheList) {
    const struct {
        const char* name;
        Profile profile;
        Kind kind;
        const char* storedSwitch;
        bool emptyList;
        const char* destination;
    } cases[] = {
        {"daemon orka, empty list", Profile::Daemon, Kind::Orka, "1", true,
         "alice@storage.example::tessary/"},
        {"daemon orka, any switch", Profile::Daemon, Kind::Orka, "0", false,
         "alice@storage.example::tessary/MYMAC_MAC/"},
        {"daemon classic, switch off", Profile::Daemon, Kind::Classic, "0", false,
         "alice@storage.example::tessary"},
        {"application orka, empty list", Profile::Application, Kind::Orka, "1", true,
         "alice@storage.example::tessary/MYMAC_MAC/"},
        {"application orka, switch off", Profile::Application, Kind::Orka, "0", false,
         "alice@storage.example::tessary/"},
    };
    for (const auto& check : cases) {
        Row row = kRows[0];
        row.folder = Folder::Computer;
        EngineStart start = startFor(row);
        start.multipleComputerSwitch = QString(check.storedSwitch);
        if (check.emptyList)
            QFile::resize(start.sourceList, 0);
        const RunProfile profile =
            check.profile == Profile::Daemon ? RunProfile::daemon() : RunProfile::application();
        EXPECT_EQ(kindOf(check.kind)->commandLine(profile, start).arguments.last(), check.destination)
            << check.name;
    }
}

// A start the profile cannot fill is refused, naming what it lacked, rather than an engine
// started on a half line.
TEST_F(EngineCommandLine, AStartWithoutAValueItsLayoutNeedsIsRefusedNamingIt) {
    const struct {
        const char* name;
        void (*damage)(EngineStart&, RunProfile&);
        const char* missing;
    } cases[] = {
        {"no temp folder", [](EngineStart& s, RunProfile&) { s.tempFolder.clear(); }, "{temp}"},
        {"no tool", [](EngineStart& s, RunProfile&) { s.tool.clear(); }, "tool"},
        {"no bandwidth", [](EngineStart& s, RunProfile&) { s.bandwidthOption.clear(); }, "{bandwidth}"},
        {"no layout", [](EngineStart&, RunProfile& p) { p.orka.firstStart[0].options.clear(); }, "options"},
        {"unknown placeholder",
         [](EngineStart&, RunProfile& p) { p.orka.firstStart[0].options << "{speed}"; }, "{speed}"},
    };
    for (const auto& check : cases) {
        EngineStart start = startFor(kRows[5]);
        RunProfile profile = RunProfile::daemon();
        check.damage(start, profile);
        const EngineKind::CommandLine line = OrkaEngine().commandLine(profile, start);
        EXPECT_FALSE(line.isComplete()) << check.name;
        EXPECT_EQ(line.missing, check.missing) << check.name;
        EXPECT_TRUE(line.arguments.isEmpty()) << check.name;
    }
}

// A port key the profile lacks, or one the configuration table has no value for, is named as the
// missing key: the start is refused rather than an engine sent to a port named after the key.
// Through the tunnel, no tunnel of ours listening refuses it too: whatever else listens on the
// loopback never gets the account's data in clear.
TEST_F(EngineCommandLine, AStartWhosePortTheProfileCannotFillIsRefusedNamingTheKey) {
    const struct {
        const char* name;
        Kind kind;
        bool tunnel;
        void (*damage)(EngineStart&, RunProfile&);
        const char* missing;
    } cases[] = {
        {"classic tunnel while no tunnel of ours listens", Kind::Classic, true,
         [](EngineStart& s, RunProfile&) { s.tunnelPort.clear(); },
         "the port of a tunnel of this program (none listens)"},
        {"classic direct key without value", Kind::Classic, false,
         [](EngineStart&, RunProfile& p) { p.directPortKey = "NoSuchPortKey"; }, "NoSuchPortKey"},
        {"classic direct key empty", Kind::Classic, false,
         [](EngineStart&, RunProfile& p) { p.directPortKey.clear(); }, "directPortKey"},
        {"orka without a port", Kind::Orka, false,
         [](EngineStart& s, RunProfile&) { s.orkaPortOption.clear(); }, "{port}"},
    };
    for (const auto& check : cases) {
        Row row = kRows[0];
        row.kind = check.kind;
        row.tunnel = check.tunnel;
        EngineStart start = startFor(row);
        RunProfile profile = RunProfile::daemon();
        check.damage(start, profile);
        const EngineKind::CommandLine line = kindOf(check.kind)->commandLine(profile, start);
        EXPECT_EQ(line.missing, check.missing) << check.name;
        EXPECT_TRUE(line.arguments.isEmpty()) << check.name;
    }
}

// Each program names, per kind, the throttle file its pause holds the tools by: an Orka file holds
// the share the tool may use, a classic one what it leaves free. The application pauses a classic
// account through the Orka file as well.
TEST_F(EngineCommandLine, EachProgramNamesEachKindsThrottleFileAndItsRateForm) {
    const struct {
        const char* name;
        bool application;
        Kind kind;
        const char* fileKey;
        const char* rateOfThirty;
        bool orkaProtocol;
    } cases[] = {
        {"daemon classic", false, Kind::Classic, "SchedulerBandwidthThrottleFilePath", "70", false},
        {"daemon orka", false, Kind::Orka, "BandwidthThrottleFilePathForOrka", "30", true},
        {"application classic", true, Kind::Classic, "BandwidthThrottleFilePathForOrka", "30", false},
        {"application orka", true, Kind::Orka, "BandwidthThrottleFilePathForOrka", "30", true},
    };
    for (const auto& check : cases) {
        const std::unique_ptr<EngineKind> kind = kindOf(check.kind);
        const RunProfile profile = check.application ? RunProfile::application() : RunProfile::daemon();
        const RunProfile::ThrottleFile& file = kind->throttleFile(profile);
        EXPECT_EQ(file.key, check.fileKey) << check.name;
        EXPECT_EQ(file.rateText(30), check.rateOfThirty) << check.name;
        EXPECT_EQ(kind->speaksOrkaProtocol(), check.orkaProtocol) << check.name;
    }
}

TEST_F(EngineCommandLine, TheChildAloneGetsThePasswordAndEngineTwoAPlainShell) {
    const struct {
        const char* name;
        Kind kind;
        int engine;
        const char* variable;
        bool proxyPassword;
    } cases[] = {
        {"classic one", Kind::Classic, 1, "RSYNC_PASSWORD", false},
        {"classic two", Kind::Classic, 2, "RSYNC_PASSWORD", false},
        {"orka one", Kind::Orka, 1, "ORKA_PASSWORD", true},
        {"orka two", Kind::Orka, 2, "ORKA_PASSWORD", true},
    };
    QProcessEnvironment base;
    base.insert("HOME", "/home/alice");
    QProcessEnvironment proxy;
    proxy.insert("PROXY_PASSWORD", "proxy-secret");
    for (const auto& check : cases) {
        const QProcessEnvironment environment =
            kindOf(check.kind)->environment(base, "pa$$ wörd", proxy, check.engine);
        EXPECT_EQ(environment.value(check.variable), "pa$$ wörd") << check.name;
        EXPECT_EQ(environment.value("HOME"), "/home/alice") << check.name;
        EXPECT_EQ(environment.contains("PROXY_PASSWORD"), check.proxyPassword) << check.name;
        EXPECT_EQ(environment.value("SHELL"), check.engine == 2 ? "/bin/sh" : "") << check.name;
    }
    EXPECT_FALSE(base.contains("RSYNC_PASSWORD") || base.contains("ORKA_PASSWORD"));
}

} // namespace
