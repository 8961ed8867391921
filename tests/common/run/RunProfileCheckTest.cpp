/*
 * Exercises the check that looks for gaps in a run's set-up, using a profile, an engine kind and a
 * path table that each test can spoil. The fake table answers path lookups from two sets of keys,
 * so a test breaks a lookup by adding a key and breaks the profile by clearing a field. One test
 * walks hand-picked faults and intact set-ups; the other removes file keys in turn for both
 * programs and both engine kinds. An empty answer means that nothing is missing.
 */
#include "RunProfileCheck.h"
#include "ClassicEngine.h"
#include "OrkaEngine.h"
#include "RunFileHost.h"
#include "RunProfile.h"

#include <QSet>

#include <gtest/gtest.h>

#include <functional>

namespace {

// A program whose path table has every key but the ones taken out, and gives a relative path for
// the ones made relative.
class PathTable : public RunFileHost {
public:
    QString runFilePath(const QString& key) const override {
        // Being missing wins over being relative: a key in both sets gets a null string.
        if (missing.contains(key))
            return QString();
        // With the key "K", the normal answer is "/run/K"; once "K" is in the relative set it is
        // "run/K", which is not empty but is no full path either.
        return relative.contains(key) ? "run/" + key : "/run/" + key;
    }
    void logRunLine(const QString&) override {}
    void stopRun() override {}

    QSet<QString> missing;
    QSet<QString> relative;
};

struct Case {
    const char* name;
    bool application;
    bool orka;
    // When false, the check is handed a null engine kind in place of the one the orka flag picks.
    bool knownKind;
    // Runs on a profile and table made fresh for the case, so no damage carries over to the next
    // one.
    std::function<void(RunProfile&, PathTable&)> damage;
    // Empty when the set-up is complete. A gap in the profile is expected under a descriptive
    // name, a gap in the path table under the key itself.
    const char* expected;
};

// A run starts only on a set-up that names every key it reads; the check names the first one
// missing, the way the trace says it.
TEST(RunProfileCheck, NamesTheFirstKeyARunWouldMiss) {
    const auto keep = [](RunProfile&, PathTable&) {};
    // Some faults appear once for each kind, because the kind decides whether the key is read:
    // clearing the classic throttle key gives "throttle file" for classic and nothing for orka.
    // Array index 1 is reported as number 2.
    const Case cases[] = {
        {"daemon, classic", false, false, true, keep, ""},
        {"daemon, orka", false, true, true, keep, ""},
        {"application, classic", true, false, true, keep, ""},
        {"application, orka", true, true, true, keep, ""},
        {"unknown account kind", false, false, false, keep, "account kind"},
        {"profile without the second source list", false, false, true,
         [](RunProfile& profile, PathTable&) { profile.files.source[1].clear(); }, "source list 2"},
        {"path table without a request size", false, true, true,
         [](RunProfile&, PathTable& table) { table.missing << "ScheduleBackupRequestSizeB"; },
         "ScheduleBackupRequestSizeB"},
        {"a list template that is no full path", true, false, true,
         [](RunProfile&, PathTable& table) { table.relative << "InteractiveBackupProgressFilePath"; },
         "InteractiveBackupProgressFilePath"},
        {"profile without the classic throttle file", false, false, true,
         [](RunProfile& profile, PathTable&) { profile.classicThrottle.key.clear(); }, "throttle file"},
        {"orka reads no classic throttle file", false, true, true,
         [](RunProfile& profile, PathTable&) { profile.classicThrottle.key.clear(); }, ""},
        {"path table without the Orka throttle file", true, true, true,
         [](RunProfile&, PathTable& table) { table.missing << "BandwidthThrottleFilePathForOrka"; },
         "BandwidthThrottleFilePathForOrka"},
        {"a throttle file that is no full path", false, false, true,
         [](RunProfile&, PathTable& table) { table.relative << "SchedulerBandwidthThrottleFilePath"; },
         "SchedulerBandwidthThrottleFilePath"},
        {"classic without the tunnel's port", false, false, true,
         [](RunProfile& profile, PathTable&) { profile.tunnelPortKey.clear(); }, "port key"},
        {"orka needs no classic port", false, true, true,
         [](RunProfile& profile, PathTable&) { profile.tunnelPortKey.clear(); }, ""},
        {"orka without engine two's load-sharing options", true, true, true,
         [](RunProfile& profile, PathTable&) { profile.orka.loadSharing[1].options.clear(); },
         "nvorka load sharing engine 2 options"},
        {"classic without engine one's first options", false, false, true,
         [](RunProfile& profile, PathTable&) { profile.classic.firstStart[0].options.clear(); },
         "rsync first start engine 1 options"},
    };
    const ClassicEngine classic;
    const OrkaEngine orka;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        RunProfile profile = test.application ? RunProfile::application() : RunProfile::daemon();
        PathTable table;
        test.damage(profile, table);
        // The two engine classes are unrelated pointer types to the conditional operator, so one
        // side is cast to the shared base and the other then converts.
        const EngineKind* kind = test.orka ? static_cast<const EngineKind*>(&orka) : &classic;
        EXPECT_EQ(RunProfileCheck::missingKey(profile, test.knownKind ? kind : nullptr, table),
                  QString(test.expected));
    }
}

// Every file key of each program's profile, taken out in turn: from the profile, the check names
// the field that lost it; from the path table, the key itself. Either way the run does not start.
TEST(RunProfileCheck, EachFileKeyRemovedInTurnStopsBothProgramsRuns) {
    using Files = RunProfile::Files;
    struct Key {
        const char* field;
        // Returns a reference into the profile it is given, so the same accessor serves both to
        // read the key and to clear it.
        std::function<QString&(Files&)> in;
    };
    // The lambdas spell out their return type because a deduced one would be a plain QString, a
    // copy and not the field.
    const Key keys[] = {
        {"list template", [](Files& files) -> QString& { return files.listTemplate; }},
        {"source list 1", [](Files& files) -> QString& { return files.source[0]; }},
        {"source list 2", [](Files& files) -> QString& { return files.source[1]; }},
        {"request list 1", [](Files& files) -> QString& { return files.requestList[0]; }},
        {"request list 2", [](Files& files) -> QString& { return files.requestList[1]; }},
        {"increment list 1", [](Files& files) -> QString& { return files.incrementList[0]; }},
        {"increment list 2", [](Files& files) -> QString& { return files.incrementList[1]; }},
        {"request size 1", [](Files& files) -> QString& { return files.requestSize[0]; }},
        {"request size 2", [](Files& files) -> QString& { return files.requestSize[1]; }},
        {"error log 1", [](Files& files) -> QString& { return files.errorLog[0]; }},
        {"error log 2", [](Files& files) -> QString& { return files.errorLog[1]; }},
    };
    const ClassicEngine classic;
    const OrkaEngine orka;
    for (const RunProfile& whole : {RunProfile::daemon(), RunProfile::application()}) {
        SCOPED_TRACE(whole.name.toStdString());
        for (const EngineKind* kind :
             {static_cast<const EngineKind*>(&classic), static_cast<const EngineKind*>(&orka)}) {
            SCOPED_TRACE(kind->toolWord().toStdString());
            for (const Key& key : keys) {
                SCOPED_TRACE(key.field);
                // A new copy for each key, so that a field cleared in an earlier pass is whole
                // again.
                RunProfile profile = whole;
                const QString name = key.in(profile.files);
                // If the field were empty from the start, taking it out would prove nothing.
                ASSERT_FALSE(name.isEmpty());
                PathTable table;
                table.missing << name;
                EXPECT_EQ(RunProfileCheck::missingKey(profile, kind, table), name);
                key.in(profile.files).clear();
                // Uses a new, complete table, since the one above still lacks this key; only the
                // cleared field can then be the cause. Clearing source[1], for example, must give
                // "source list 2".
                EXPECT_EQ(RunProfileCheck::missingKey(profile, kind, PathTable()), QString(key.field));
            }
        }
    }
}

} // namespace
