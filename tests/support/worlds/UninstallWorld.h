#pragma once

#include "TempRoot.h"
#include "TestChild.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// A way pkexec refuses, and words the reason shown to the user must hold.
struct RefusedRights {
    const char* name;
    // pkexec's exit code; none: pkexec is not installed.
    std::optional<int> pkexecExit;
    const char* reason;
};
extern const std::vector<RefusedRights> kRefusedRights;

// A machine with the system installed, for the uninstaller's tests. Inside a TempRoot: an install
// under "usr" (the programs as copies of sleep with names no other test uses, both units, the
// configuration table, and the install manifest listing them and itself, beside files that are
// not the install's); the running user's files under every per-user key and folder, autostart
// entries of the application, the monitor and an unrelated program; another user's files; and a
// folder of fake tools that the uninstaller's children find first (and alone) on PATH: systemctl
// records its arguments, pkexec is what the test makes it.
class UninstallWorld {
public:
    using TableChange = std::function<void(QVariantMap& table)>;

    // The change, when given, is made to the configuration table the programs read; the world
    // itself is built from the table as it was.
    explicit UninstallWorld(const QString& brand = "norvane", const TableChange& change = {});
    ~UninstallWorld();

    const TempRoot& root() const { return mRoot; }
    QString prefix() const { return mRoot.path("usr"); }
    QString manifestPath() const;
    QString programPath(const QString& key) const;
    // The arguments of each systemctl call, one call a line.
    QStringList systemctlCalls() const;

    // Where the world installs the uninstall helper, and the polkit action that names it.
    QString helperPath() const;
    QString policyPath() const;
    // The helper program is installed at helperPath(), and pkexec runs what the action allows
    // (FakePkexec).
    void fakePkexecRunning(const QString& helperProgram);
    // systemctl records its arguments and, for the user's units, says that they are not installed
    // and fails.
    void fakeSystemctlWithoutUserUnits();
    // pkexec refuses in that way (see RefusedRights) without running anything.
    void fakePkexecRefusing(const RefusedRights& way);

    // Starts two copies of each installed program and tool, a tunnel recorded in the user's pid
    // file, and the processes that must stay: a tunnel program no pid file names, a program whose
    // command line holds "norvane.txt", and, when the test runs as root, a copy of the application
    // running as nobody.
    void startProcesses();
    // The copies of the system's own programs that must be gone after a run.
    std::vector<TestChild*> ownCopies() const;
    std::vector<TestChild*> bystanders() const;

    // Every path below the root, the fake tools' folder left out.
    QSet<QString> snapshot() const;
    // What a run removes, found in a snapshot taken before it: each path a removal step names
    // with everything below it, the install's own folder that its removal leaves empty, and the
    // autostart entries of the application and the monitor.
    QSet<QString> expectedRemovals(const QStringList& removedPaths, const QSet<QString>& before) const;
    // The world after a whole run (test expectations): exactly the expected paths gone and none
    // added, the files beside the install and the other user's kept, the user's folders gone,
    // every copy of the system's programs ended and every bystander running, both units disabled
    // for the user and for every user.
    void expectRemovedExactly(const QSet<QString>& before, const QSet<QString>& expected);

private:
    void writeTable(const TableChange& change);
    // A value of the unchanged table, its placeholder expanded.
    QString value(const QString& key) const;
    void install();
    void writeUserFiles();
    void writeFake(const QString& name, const QString& script);
    QString systemctlLog() const;

    TempRoot mRoot;
    QByteArray mPath;
    QVariantMap mTable;
    QStringList mOwnAutostartEntries;
    std::vector<std::unique_ptr<TestChild>> mOwn;
    std::vector<std::unique_ptr<TestChild>> mBystanders;
};
