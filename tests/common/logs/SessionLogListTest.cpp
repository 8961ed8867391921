/*
 * Puts files with chosen names into a temporary folder and checks which of them a SessionLogList
 * shows, in which order, and what opening and deleting rows does. A list starts out knowing just
 * its folder; reloadSessionLogs reads the file names into records, and the row numbers passed to
 * the open and delete calls refer to that last reading. Most outcomes are seen through the
 * remaining rows, the missing-log and viewer signals, or captured trace lines. An opener function
 * can be replaced per list, so a test decides whether a log counts as opened.
 */
#include "SessionLogList.h"

#include "QtPrinters.h"
#include "TempRoot.h"
#include "TraceCapture.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The desktop opener needs a GUI application; on the offscreen platform it opens nothing.
QGuiApplication& guiApp() {
    // QGuiApplication keeps referring to argc and argv for as long as it lives, so they are static
    // and not locals of the call.
    static int argc = 1;
    static char name[] = "test_model";
    static char* argv[] = {name, nullptr};
    // Built on the first call and shared by the tests that follow, because a process can hold one
    // application object at a time. The platform variable has to be set before the constructor,
    // which reads it.
    static QGuiApplication* application = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QGuiApplication(argc, argv);
    }();
    return *application;
}

class SessionLogListTest : public ::testing::Test {
protected:
    void SetUp() override {
        guiApp();
        QDir().mkpath(folder);
    }

    // Names go to the file system as bytes, which need not be UTF-8.
    void makeLog(const QByteArray& name) {
        // The name is joined on as raw bytes; passing it through a QString would replace a byte
        // such as 0xff before it reached the disk.
        const QByteArray path = QFile::encodeName(folder) + "/" + name;
        const int descriptor = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // A failed assertion leaves this helper but not the calling test, which goes on and then
        // fails on its own expectations.
        ASSERT_GE(descriptor, 0) << path.toStdString();
        ASSERT_EQ(::write(descriptor, "log\n", 4), 4);
        ::close(descriptor);
    }

    // Gives the file name at the end of each record's path, in list order, and not the record's
    // description field.
    QStringList descriptions(const SessionLogList& list) const {
        QStringList words;
        for (const SessionLogRecord& record : list.sessionLogArray())
            words << QFileInfo(record.filepath).fileName();
        return words;
    }

    // The root has to stand before folder, whose initializer calls it; members are initialized in
    // the order of their declaration.
    TempRoot root;
    const QString folder = root.path("SessionLogs");
};

// Of the five names two are logs. The others fall out for a leading dot, for having no blank
// before a date, and for a date that does not exist (month 13, day 45). The date reads
// month-day-year, so 12-02 is December 2 and comes before December 1, and the seconds may be
// absent, as in 09-30.
TEST_F(SessionLogListTest, ListsTheLogsLatestFirstAndNothingElse) {
    makeLog(".DS_Store");
    makeLog("Backup 12-01-2026-10-00-00");
    makeLog("Restore 12-02-2026-09-30");
    makeLog("NoBlankInTheName");
    makeLog("Backup 13-45-2026-99-99-99");
    SessionLogList list(folder);
    // The tester is attached before the first reload, so that it watches the model's signals while
    // the rows come in; in Fatal mode a broken model rule aborts the run.
    QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::Fatal);
    list.reloadSessionLogs();

    ASSERT_EQ(list.sessionLogArray().size(), 2);
    const SessionLogRecord restore{folder + "/Restore 12-02-2026-09-30", "Restore",
                                   QDateTime(QDate(2026, 12, 2), QTime(9, 30), Qt::LocalTime), false};
    const SessionLogRecord backup{folder + "/Backup 12-01-2026-10-00-00", "Backup",
                                  QDateTime(QDate(2026, 12, 1), QTime(10, 0), Qt::LocalTime), false};
    EXPECT_EQ(list.sessionLogArray().at(0), restore);
    EXPECT_EQ(list.sessionLogArray().at(1), backup);
    EXPECT_EQ(list.data(list.index(0, SessionLogList::DescriptionColumn)).toString(), "Restore");
    EXPECT_EQ(list.data(list.index(0, SessionLogList::StartTimeColumn)).toString(),
              "Dec 02, 2026 09:30:00 AM");
}

TEST_F(SessionLogListTest, LeavesOutNamesWithALineFeedOrBytesThatAreNoUtf8WithATraceLine) {
    makeLog("Backup 12-01-2026-10-00-00");
    // On disk the name holds a real line feed. The trace is expected to show a backslash and an n
    // instead, which keeps the trace entry on one line.
    makeLog("Backup 12-02-2026-10-00-00\nevil");
    // 0xff can't occur in UTF-8. The trace shows U+FFFD in its place, the bytes ef bf bd.
    makeLog("Backup\xff 12-03-2026-10-00-00");
    // The bytes c3 a9 are a proper é, so a name outside ASCII stays in the list, and its later
    // date puts it first.
    makeLog("Sauvegarde\xc3\xa9 12-04-2026-10-00-00");
    TraceCapture trace;
    SessionLogList list(folder);
    list.reloadSessionLogs();

    EXPECT_EQ(descriptions(list), QStringList({QString::fromUtf8("Sauvegarde\xc3\xa9 12-04-2026-10-00-00"),
                                               "Backup 12-01-2026-10-00-00"}));
    EXPECT_TRUE(trace.contains("Backup 12-02-2026-10-00-00\\nevil"));
    EXPECT_TRUE(trace.contains("Backup\xef\xbf\xbd 12-03-2026-10-00-00"));
}

TEST_F(SessionLogListTest, AFolderOfHiddenFilesListsNothing) {
    // Apart from the dot this is a well-formed log name, so the dot alone keeps it out.
    makeLog(".Backup 12-01-2026-10-00-00");
    makeLog(".DS_Store");
    SessionLogList list(folder);
    list.reloadSessionLogs();
    EXPECT_TRUE(list.sessionLogArray().isEmpty());
}

// No file system holds a name this long, but a list handed one keeps it whole.
TEST_F(SessionLogListTest, ANameOf4096CharactersIsListedWhole) {
    // The blank and the date take 20 characters, which leaves 4076 for the word. recordForName is
    // called directly, with no file behind the name.
    const QByteArray word(4096 - int(qstrlen(" 12-01-2026-10-00-00")), 'B');
    const std::optional<SessionLogRecord> record =
        SessionLogList::recordForName(folder, word + " 12-01-2026-10-00-00");
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->description, QString::fromLatin1(word));
    EXPECT_EQ(record->filepath.size(), folder.size() + 1 + 4096);
    EXPECT_EQ(record->startTime, QDateTime(QDate(2026, 12, 1), QTime(10, 0), Qt::LocalTime));
}

TEST_F(SessionLogListTest, AFolderThatCannotBeReadGivesAnEmptyList) {
    makeLog("Backup 12-01-2026-10-00-00");
    SessionLogList list(folder);
    list.reloadSessionLogs();
    ASSERT_EQ(list.rowCount(), 1);

    // Two ways to be unreadable: a path that does not exist and a path that is a plain file.
    // Either gives no rows and one trace text naming the path.
    for (const QString& unreadable : {root.path("missing"), folder + "/Backup 12-01-2026-10-00-00"}) {
        TraceCapture trace;
        SessionLogList other(unreadable);
        other.reloadSessionLogs();
        EXPECT_EQ(other.rowCount(), 0) << unreadable.toStdString();
        EXPECT_TRUE(trace.contains("Session-log folder not readable: " + unreadable));
    }
}

TEST_F(SessionLogListTest, DeletingKeepsTheRowsWhoseFileStays) {
    makeLog("Backup 12-01-2026-10-00-00");
    makeLog("Restore 12-02-2026-10-00-00");
    // A folder in a log's place cannot be removed as a file, by any user.
    QDir().mkpath(folder + "/Backup 12-03-2026-10-00-00/inside");
    SessionLogList list(folder);
    QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::Fatal);
    list.reloadSessionLogs();
    ASSERT_EQ(descriptions(list), QStringList({"Backup 12-03-2026-10-00-00", "Restore 12-02-2026-10-00-00",
                                               "Backup 12-01-2026-10-00-00"}));

    // Row 2 is the plain file and is named twice, row 0 is the folder that resists removal. The
    // repeated row must not take another row with it, and the failure at row 0 must not keep row 2
    // from being deleted.
    list.deleteSelectedSessionLogs({2, 0, 2});

    EXPECT_EQ(descriptions(list), QStringList({"Backup 12-03-2026-10-00-00", "Restore 12-02-2026-10-00-00"}));
    EXPECT_FALSE(QFile::exists(folder + "/Backup 12-01-2026-10-00-00"));
    EXPECT_TRUE(QFileInfo(folder + "/Backup 12-03-2026-10-00-00").isDir());
}

TEST_F(SessionLogListTest, ALogRemovedSinceTheListWasReadIsNamedAndTheListIsReadAgain) {
    makeLog("Backup 12-01-2026-10-00-00");
    makeLog("Restore 12-02-2026-10-00-00");
    SessionLogList list(folder);
    // This opener accepts whatever it gets, so no real program starts should the check for a
    // missing file not hold the log back.
    list.setOpener([](const QUrl&) { return true; });
    list.reloadSessionLogs();
    QSignalSpy missing(&list, &SessionLogList::sessionLogMissing);

    ASSERT_TRUE(QFile::remove(folder + "/Restore 12-02-2026-10-00-00"));
    // The list still shows the removed log as row 0. Opening it reports its file name and reads
    // the folder again, so that the row 0 deleted further down is already the Backup log.
    list.openSelectedSessionLogs({0});
    ASSERT_EQ(missing.size(), 1);
    EXPECT_EQ(missing.at(0).at(0).toString(), "Restore 12-02-2026-10-00-00");
    EXPECT_EQ(descriptions(list), QStringList({"Backup 12-01-2026-10-00-00"}));

    ASSERT_TRUE(QFile::remove(folder + "/Backup 12-01-2026-10-00-00"));
    list.deleteSelectedSessionLogs({0});
    ASSERT_EQ(missing.size(), 2);
    EXPECT_EQ(missing.at(1).at(0).toString(), "Backup 12-01-2026-10-00-00");
    EXPECT_EQ(list.rowCount(), 0);
}

TEST_F(SessionLogListTest, ALogTheOpenerRefusesGoesToTheViewer) {
    makeLog("Backup 12-01-2026-10-00-00");
    makeLog("Restore 12-02-2026-10-00-00");
    SessionLogList list(folder);
    list.reloadSessionLogs();
    QSignalSpy viewer(&list, &SessionLogList::logViewerRequested);

    QList<QUrl> offered;
    // Returning false is the refusal: the Restore log goes on to the viewer signal, while the
    // Backup log counts as opened.
    list.setOpener([&offered](const QUrl& url) {
        offered.append(url);
        return url.fileName().startsWith("Backup");
    });
    // The rows are passed as 1, 0 but offered in list order, row 0 (Restore) first.
    list.openSelectedSessionLogs({1, 0});

    EXPECT_EQ(offered, QList<QUrl>({QUrl::fromLocalFile(folder + "/Restore 12-02-2026-10-00-00"),
                                    QUrl::fromLocalFile(folder + "/Backup 12-01-2026-10-00-00")}));
    ASSERT_EQ(viewer.size(), 1);
    EXPECT_EQ(viewer.at(0).at(0).toString(), folder + "/Restore 12-02-2026-10-00-00");
}

// Stands in for the desktop's file opener.
class FileOpener : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // It has to be a slot, as QDesktopServices finds it by the name "open" through the
    // meta-object; the moc include at the end supplies that.
    void open(const QUrl& url) { opened.append(url); }
};

TEST_F(SessionLogListTest, TheDesktopOpensTheLogByDefault) {
    makeLog("Backup 12-01-2026-10-00-00");
    SessionLogList list(folder);
    list.reloadSessionLogs();
    QSignalSpy viewer(&list, &SessionLogList::logViewerRequested);
    FileOpener desktop;
    // No opener is set on the list here, so its default one is under test. The handler applies to
    // the whole process, which is why it is taken off again before the local object it points to
    // goes away.
    QDesktopServices::setUrlHandler("file", &desktop, "open");

    list.openSelectedSessionLogs({0});
    QDesktopServices::unsetUrlHandler("file");

    EXPECT_EQ(desktop.opened, QList<QUrl>{QUrl::fromLocalFile(folder + "/Backup 12-01-2026-10-00-00")});
    EXPECT_TRUE(viewer.isEmpty());
}

} // namespace

#include "SessionLogListTest.moc"
