#pragma once

#include "AccountStatusPage.h"
#include "Clock.h"
#include "DaemonTestApp.h"
#include "HostPaths.h"
#include "NorvaneDaemonController.h"
#include "PrivateFolder.h"
#include "PropertyList.h"
#include "SchedulesArchive.h"
#include "TSBackupProgressLogger.h"
#include "TSLocalizedString.h"
#include "TempRoot.h"
#include "TestCertificates.h"
#include "tessaryExtension.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include <sys/stat.h>

// The daemon's scheduled dispatch at a fixed clock: a controller over a temporary root whose
// configuration points the account-status page at a local stand-in (over TLS, and a plain one
// where no password may go), with helpers for the stored jobs, the transfer tool's account check
// and the files the dispatch reads and writes.

enum Frequency { Once = 0, Hourly = 1, Daily = 2, Weekly = 3, Monthly = 4, SelectedDays = 5, NoRepeat = 6 };

inline QDateTime at(int year, int month, int day, int hour, int minute, int second = 0) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second));
}

// Wednesday 4 March 2026, 10:45: the clock of most tests.
inline const QDateTime kNow = at(2026, 3, 4, 10, 45);

class ScheduleDispatch : public ::testing::Test {
protected:
    ScheduleDispatch() {
        qputenv("NORVANE_CONSOLE_USER", HostPaths::userName().toUtf8());
        // The configuration table is read once per test process, so the pages' addresses go in
        // before anything looks a value up.
        QVariantMap table = PropertyList::readDictionary(root.localizableTablePath());
        table["AccountServiceHost"] = statusPage.host();
        table["ServiceCAFile"] = certificates.caCertificatePath();
        table["AccountServiceHttpHost"] = plainPage.host();
        PropertyList::write(root.localizableTablePath(), table);
        Clock::setFixedNow(kNow);
        controller = std::make_unique<NorvaneDaemonController>();
        // No account service answers here: a failed login's server lookup fails at once.
        controller->mLookupRetryWaitsMs = {0, 0, 0};
    }
    ~ScheduleDispatch() override {
        Clock::setFixedNow(QDateTime());
        qunsetenv("NORVANE_CONSOLE_USER");
    }

    NorvaneScheduleItem job(const QString& user, const QDateTime& time, int frequency, int status = 0) const {
        NorvaneScheduleItem item;
        item.setNorvaneUserName(user);
        item.setUsername("ts" + user);
        item.setScheduleTime(time);
        item.setFrequency(frequency);
        item.setStatus(status);
        item.setPassword(tessaryExtension::encryptedString("secret"));
        item.setProcessReferenceFile(root.path(user + "-backupset.plist"));
        return item;
    }
    static void store(const QList<NorvaneScheduleItem>& items) {
        ASSERT_TRUE(SchedulesArchive::write(items));
    }
    static std::optional<NorvaneScheduleItem> storedJobOf(const QString& user, int frequency) {
        for (const NorvaneScheduleItem& item : SchedulesArchive::read())
            if (item.norvaneUserName() == user && item.frequency() == frequency)
                return item;
        return std::nullopt;
    }
    static ino_t archiveInode() {
        struct stat info {};
        ::stat(QFile::encodeName(SchedulesArchive::path()).constData(), &info);
        return info.st_ino;
    }

    // The transfer tool's account check prints this text (the daemon keeps it in the
    // scheduled-login result file).
    void setLoginOutput(const QString& text) {
        const QString output = root.path("login-output.txt");
        tessaryExtension::saveToFile(text + "\n", output);
        const QString tool = TSLocalizedString("SchedulerExecuterPath");
        PrivateFolder::ensureParentOf(tool);
        tessaryExtension::saveToFile("#!/bin/sh\nexec cat '" + output + "'\n", tool);
        QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    void acceptLogin() { setLoginOutput("_exit_cleanup(code=0, file=main.c, line=1)"); }
    void refuseLogin() { setLoginOutput("rsync: failed to connect to storage: Connection refused (111)"); }

    void setLoggedInAccounts(const QString& text) {
        const QString path =
            controller->pathForApplicationFile(NorvaneDaemonController::kLoggedInUserNamesListPath);
        PrivateFolder::ensureParentOf(path);
        tessaryExtension::saveToFile(text, path);
    }
    QString loggedInAccounts() const {
        return tessaryExtension::loadStringFromFile(
            controller->pathForApplicationFile(NorvaneDaemonController::kLoggedInUserNamesListPath));
    }
    QString noJobsMarker(const QString& user) const {
        return controller->pathForApplicationFile(NorvaneDaemonController::kApplicationRootFolderPath) + "/" +
               user + "/NoScheduledJobs.txt";
    }
    static QString sessionLog() {
        return tessaryExtension::loadStringFromFile(TSLocalizedString("ScheduledBackupLog"));
    }
    static QString daemonTrace() {
        TSBackupProgressLogger::progressLogger().logDaemonTrace(QString(""), true);
        return tessaryExtension::loadStringFromFile(TSLocalizedString("DaemonTraceFilePath"));
    }
    QString schedulerState() const { return controller->readSchedulerState(); }

    QCoreApplication& app = daemonTestApp();
    TempRoot root;
    TestCertificates certificates{(QDir().mkpath(root.path("tls")), root.path("tls"))};
    // The service's page over HTTPS, and the same page over plain HTTP, where no request carrying
    // a password may go.
    AccountStatusPage statusPage{&certificates};
    AccountStatusPage plainPage;
    std::unique_ptr<NorvaneDaemonController> controller;
};

template <typename Case> std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    return info.param.name;
}
