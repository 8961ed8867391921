#pragma once

// The application's core logged in to an account of the stand-in world, with recording windows
// and a private session bus: the interactive backup and restore tests start their runs from it.
#include "BackupSet.h"
#include "ComputerName.h"
#include "CoreLogin.h"
#include "DaemonWorld.h"
#include "DistributedNotificationCenter.h"
#include "FolderNameRule.h"
#include "InteractiveRunHost.h"
#include "NorvaneforMacController.h"
#include "PrivateBus.h"
#include "RecordingWindows.h"
#include "RunReport.h"
#include "SharedFileChecks.h"
#include "StandinWorld.h"
#include "TSLocalizedString.h"
#include "TunnelPort.h"
#include "tessaryExtension.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDir>
#include <QMap>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>

namespace InteractiveRuns {

inline const QString kPassword = "alice pa$$ 'wörd\" [x]";
inline const QString kPrivateKey = "alice-own-key-7781";

struct Variant {
    const char* name;
    bool orka;
    bool tunnel;
    bool privateKey;
};

inline void PrintTo(const Variant& variant, std::ostream* out) {
    *out << variant.name;
}

// A logged-in account of the application's core, with recording windows, in the stand-in world.
class InteractiveBackup : public testing::Test {
protected:
    InteractiveBackup() : world({{"SSLPort", freeTunnelPort()}}) {}

    void SetUp() override {
        if (!QCoreApplication::instance())
            application = std::make_unique<QCoreApplication>(argc, argv);
        if (QStandardPaths::findExecutable("dbus-daemon").isEmpty())
            GTEST_SKIP() << "dbus-daemon is not installed";
        ASSERT_TRUE(world.started());
        bus = std::make_unique<PrivateBus>(world.root(), PrivateBus::Kind::Session);
        ASSERT_FALSE(bus->address().isEmpty());
        center = std::make_unique<DistributedNotificationCenter>(
            QDBusConnection::connectToBus(bus->address(), "interactive-backup"));
        owner = std::make_unique<QObject>();
    }
    void TearDown() override {
        if (shell)
            shell->setWindows(nullptr);
        owner.reset();
        center.reset();
        QDBusConnection::disconnectFromBus("interactive-backup");
    }

    void logIn(const Variant& variant, int linkRateKBps = 0) {
        QVariantMap account = variant.orka ? world.orkaAccount(kPassword) : world.classicAccount(kPassword);
        if (variant.privateKey)
            account.insert("privateKey", kPrivateKey);
        if (linkRateKBps > 0)
            account.insert("linkRateKBps", linkRateKBps);
        world.putAccount("alice", account);
        shell = CoreLogin("alice", kPassword)
                    .orka(variant.orka)
                    .privateKey(variant.privateKey ? kPrivateKey : QString())
                    .tunnel(variant.tunnel)
                    .logIn(*center, owner.get());
        ASSERT_NE(shell, nullptr);
        shell->setWindows(&windows);
    }

    // The backup button on the selection; the run it started.
    TwoEngineRun* backUp(const QStringList& selection) {
        shell->backupSet().setSelectedFilePaths(selection);
        if (shell->executeBackupFrom(NorvaneforMacController::BackupOrigin::Button) !=
            NorvaneforMacController::BackupStart::Started)
            return nullptr;
        return shell->interactiveRunHost().run();
    }

    // Where a local path is stored for the account: Orka runs go into this computer's folder.
    QString stored(const QString& path) const {
        const QString folder = shell->interactiveRun().mFolderNameForMultiplePCBackup;
        return world.stored("alice", (folder.isEmpty() ? QString() : folder + "/") + path.mid(1));
    }

    QString traceText() const {
        return tessaryExtension::loadStringFromFile(TSLocalizedString("InteractiveTraceFilePath"));
    }

    QString sessionText() const {
        return tessaryExtension::loadStringFromFile(shell->interactiveRun().mSessionFilePath);
    }

    // The logged-in account's transfers fail as the fault says (see the stand-in's TransferFault);
    // the login's own listing is past.
    void putFault(const Variant& variant, const QVariantMap& fault) {
        QVariantMap account = variant.orka ? world.orkaAccount(kPassword) : world.classicAccount(kPassword);
        account.insert(fault);
        world.putAccount("alice", account);
    }

    // The next case logs in afresh: the shell and what it owns go.
    void dropShell() {
        shell->setWindows(nullptr);
        owner = std::make_unique<QObject>();
        shell = nullptr;
    }

    // The stand-in tool's runs from the given one on that carried an engine's list; the upload of a
    // run's record carries a list too, and is left out.
    QList<QStringList> engineRuns(qsizetype since = 0) const {
        QList<QStringList> runs = world.toolRuns().mid(since);
        runs.removeIf([](const QStringList& arguments) {
            return arguments.filter("--files-from=").isEmpty() ||
                   !arguments.filter("backup_restore_logs_do_not_delete").isEmpty();
        });
        return runs;
    }

    // The fields of the run records in this computer's log folder of the account, once a record
    // names the user; none when no record came in time. The records must parse as XML.
    QMap<QString, QString> uploadedRecord(int seconds) const {
        const QString folder =
            RunReport::uploadFolderName(shell->interactiveRun().mFolderNameForMultiplePCBackup,
                                        FolderNameRule::remoteFolderName(ComputerName::name()));
        EXPECT_FALSE(folder.isEmpty());
        EXPECT_FALSE(folder.endsWith("_MAC"));
        const QString logFolder = world.stored("alice", "backup_restore_logs_do_not_delete/" + folder);
        const auto recordText = [&] {
            QByteArray text;
            for (const QString& name : QDir(logFolder).entryList({"*.xml"}, QDir::Files))
                text += fileContents(logFolder + "/" + name);
            return text;
        };
        if (!waitFor([&] { return recordText().contains("<uname>alice</uname>"); }, seconds))
            return {};
        QXmlStreamReader reader(recordText());
        QMap<QString, QString> fields;
        while (!reader.atEnd()) {
            if (reader.readNext() == QXmlStreamReader::StartElement &&
                reader.name() != QLatin1String("records") && reader.name() != QLatin1String("record"))
                fields.insert(reader.name().toString(), reader.readElementText());
        }
        EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
        return fields;
    }

    // The engines' attempts so far.
    qsizetype engineAttempts() const { return engineRuns().size(); }

    // The backup of the selection, to its end; the run's result.
    std::optional<TwoEngineRun::Result> backUpToTheEnd(const QStringList& selection, int seconds) {
        TwoEngineRun* run = backUp(selection);
        if (!run)
            return std::nullopt;
        QSignalSpy finished(run, &TwoEngineRun::finished);
        if (!waitFor([&] { return finished.count() > 0; }, seconds))
            return std::nullopt;
        return finished.at(0).at(0).value<TwoEngineRun::Result>();
    }

    int argc = 1;
    char programName[16] = "test_e2e";
    char* argv[1] = {programName};
    std::unique_ptr<QCoreApplication> application;
    StandinWorld world;
    std::unique_ptr<PrivateBus> bus;
    std::unique_ptr<DistributedNotificationCenter> center;
    std::unique_ptr<QObject> owner;
    NorvaneforMacController* shell = nullptr;
    RecordingWindows windows;
};

} // namespace InteractiveRuns
