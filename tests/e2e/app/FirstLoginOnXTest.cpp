// The built application on an X display of the test's own, driven by clicks: the first login's
// notice and its schedule choice. The shots stay under the build folder for a person to look at.

#include "ApplicationOnXFixture.h"
#include "DaemonWorld.h"
#include "HostPaths.h"
#include "ShotPlaces.h"
#include "StandinWorld.h"
#include "TSLocalizedString.h"
#include "TestChild.h"
#include "tessaryExtension.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

#include <csignal>
#include <optional>

namespace {

class FirstLoginOnX : public ApplicationOnXFixture {
protected:
    FirstLoginOnX()
        : ApplicationOnXFixture({.kind = RememberedAccount::Kind::Classic, .user = "carol"},
                                QStringLiteral(NORVANE_SCREENSHOT_DIR) + "/first-login") {}

    QStringList shown(const QString& name) const {
        QStringList names;
        QFile file(shots + "/" + name + ".txt");
        if (file.open(QIODevice::ReadOnly))
            for (const QString& line : QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts))
                names << line.section('\t', 0, 0);
        return names;
    }

    QString trace() const {
        return tessaryExtension::loadStringFromFile(TSLocalizedString("InteractiveTraceFilePath"))
            .right(3000);
    }

    // A click that came before the notice was placed is given again.
    bool answerNotice(const QString& choice) const {
        const std::optional<QPoint> place = placeOf(shots + "/first-login-notice.txt", choice);
        const QString title = "^" + TSLocalizedString("ApplicationName") + "$";
        return place && waitFor(
                            [&] {
                                const QString notice =
                                    xdotool({"search", "--onlyvisible", "--name", title}).section('\n', 0, 0);
                                if (notice.isEmpty())
                                    return true;
                                xdotool({"mousemove", "--window", notice, QString::number(place->x()),
                                         QString::number(place->y()), "click", "1", "sleep", "1"});
                                return false;
                            },
                            30);
    }
};

TEST_F(FirstLoginOnX, TheNoticesScheduleChoiceOpensTheScheduleForEditing) {
    TestChild application(NORVANE_APP_PROGRAM, {});
    ASSERT_TRUE(application.started());
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(shots + "/first-login-notice.txt"); }, 60))
        << trace().toStdString();
    for (const char* button : {"automaticScheduleEdit:", "automaticBackupEdit:", "automaticMessageClose:"})
        EXPECT_TRUE(shown("first-login-notice").contains(button)) << button;
    EXPECT_GT(QImage(shots + "/first-login-notice.png").width(), 100);
    ASSERT_TRUE(answerNotice("automaticScheduleEdit:"));
    EXPECT_TRUE(waitFor([&] { return QFileInfo::exists(shots + "/schedule-edit-sheet.png"); }, 30))
        << trace().toStdString();

    ASSERT_EQ(::kill(application.pid(), SIGTERM), 0);
    EXPECT_TRUE(application.waitForEnd().has_value());
}

// The notice names the folders the first login really put in the set: those of the user's that
// exist, or none at all on a machine that has none of them. The shots stay for a person to look at.
TEST_F(FirstLoginOnX, TheNoticeNamesTheFoldersReallyPutInTheSet) {
    const QString home = HostPaths::homeFolder();
    for (const char* folder : {"Desktop", "Documents", "Downloads", "Music", "Pictures", "Videos"})
        ASSERT_FALSE(QFileInfo::exists(home + "/" + folder)) << folder;
    const QStringList made = {home + "/Documents", home + "/Music"};
    struct Case {
        const char* name;
        QStringList folders;
        QString text;
    };
    const QList<Case> cases = {
        {"none of the folders",
         {},
         "text:No folder was selected for backup. Add the folders you wish to back up to the backup set; a "
         "backup of the set is scheduled every day. You can change the backup set and the schedule at any "
         "time."},
        {"two of them", made,
         "text:Your Documents and Music folders are selected for backup, and a backup of them is scheduled "
         "every day. You can change the backup set and the schedule at any time."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The user's folders as the desktop names them, of which those made exist.
        QDir().mkpath(HostPaths::configHome());
        writeText(HostPaths::configHome() + "/user-dirs.dirs",
                  "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n"
                  "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\nXDG_MUSIC_DIR=\"$HOME/Music\"\n"
                  "XDG_PICTURES_DIR=\"$HOME/Pictures\"\nXDG_VIDEOS_DIR=\"$HOME/Videos\"\n");
        for (const QString& folder : c.folders)
            ASSERT_TRUE(QDir().mkpath(folder));
        // Each case is the account's first login again: its marker of the default set goes.
        const QString markers =
            QFileInfo(TSLocalizedString("LoggedInUserNamesListPath")).path() + "/../Users";
        for (QDirIterator found(markers, {"LoginCheck.txt"}, QDir::Files, QDirIterator::Subdirectories);
             found.hasNext();)
            QFile::remove(found.next());
        QFile::remove(shots + "/first-login-notice.txt");
        TestChild application(NORVANE_APP_PROGRAM, {});
        ASSERT_TRUE(application.started());
        ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(shots + "/first-login-notice.txt"); }, 60))
            << trace().toStdString();
        const QStringList lines = shotLines(shots + "/first-login-notice.txt");
        EXPECT_TRUE(lines.join('\n').contains(c.text)) << lines.join('\n').toStdString();
        QImage(shots + "/first-login-notice.png")
            .save(QString(NORVANE_SCREENSHOT_DIR) + "/first-login-notice-" +
                  QString(c.name).replace(' ', '-') + ".png");
        ASSERT_TRUE(answerNotice("automaticMessageClose:"));
        ASSERT_EQ(::kill(application.pid(), SIGTERM), 0);
        EXPECT_TRUE(application.waitForEnd().has_value());
    }
}

} // namespace
