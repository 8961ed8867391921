#pragma once

#include "SystemFolders.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <QStringEncoder>
#include <QStringList>

#include <string>
#include <vector>

// The walk of the file-list writer: goes through the top-level entries of a backup set and
// everything inside their folders (symbolic links are not followed, the system's folders are not
// entered: SystemFolders), leaves out what the delegate
// excludes, what no list file could carry and what is not a regular file (the symbolic links
// among them are handed to the delegate by name), and deals the files
// found alternately into list A (engine one: the 1st, 3rd, ... file) and list B (engine two); a
// folder from which no path is listed goes into list A by itself, so that it arrives too. A
// list is written as soon as it holds kListSize files, as list number 0, 1, 2, ... across both
// engines, and handed to the delegate, which starts an engine on the first list of each. At the
// end the remaining paths of A, then of B, are written.
//
// The walk runs on the writer's own thread; everything it learns about the run, and everything
// the run must learn from it, goes through the delegate. It reads the run's state at every
// top-level entry and, inside folders, every kPacingEntries entries at most every 100 ms.
class FileListWalk {
public:
    static constexpr int kListSize = 950;
    static constexpr int kPacingEntries = 50;

    enum class Outcome {
        Completed,
        // Cancel or account maintenance seen at a top-level entry.
        CancelledAtEntry,
        // The quota stop is armed and the quota is exceeded, seen at a top-level entry.
        QuotaStop,
        // Cancel or account maintenance seen inside a folder.
        CancelledInFolder,
        // The run or its engines stopped: the engine logic ends the run.
        Abandoned,
        // A list could not be written for want of space: no further list would be, and the run
        // ends as a failure that names the full disk.
        DiskFull,
    };

    struct RunState {
        bool cancelled = false;
        bool running = true;
        bool retriesExhausted = false;
        bool quotaStopArmed = false;
        bool quotaExceeded = false;
    };

    class Delegate {
    public:
        virtual ~Delegate() = default;
        // The run's state; the quota is asked only at top-level entries.
        virtual RunState runState(bool withQuota) = 0;
        // Any exclusion rule (user, hidden, default) leaves the path out; a folder left out is
        // not entered.
        virtual bool excludes(const QString& path) = 0;
        // A top-level folder is left out only by the user's own exclusions.
        virtual bool excludesFolderItself(const QString& path) = 0;
        virtual void excluded(const QString& path) = 0;
        virtual void unreadableFolder(const QString& path) = 0;
        // A path that holds a line feed, carriage return or bytes that are not UTF-8.
        virtual void unlistablePath(const QString& path) = 0;
        // A symbolic link the rules do not exclude: the engines send no links, so it is not
        // backed up. A link at the top of the backup set that leads to a folder is walked.
        virtual void linkLeftOut(const QString& path) = 0;
        // A pipe, socket or device the rules do not exclude: the engines send regular files only.
        virtual void specialFileLeftOut(const QString& path) = 0;
        // No further list is needed for the run to end (the walk itself may still go on).
        virtual void enumerationDone() = 0;
        // A list was written (engine 1 or 2); the first of each engine starts that engine.
        virtual void listWritten(const QString& path, int engine, bool firstOfEngine, int fileCount,
                                 bool insideFolder) = 0;
        // A list could not be written: its files will not be backed up.
        virtual void listNotWritten(int files) = 0;
    };

    // listPathTemplate holds "%d" where the list number goes; the system's folders are this
    // machine's unless a test gives its own.
    FileListWalk(Delegate& delegate, const QString& listPathTemplate,
                 SystemFolders systemFolders = SystemFolders::ofThisSystem());

    Outcome walk(const QStringList& topLevelEntries);

    // How the last walk ended.
    Outcome outcome() const { return mOutcome; }
    // Files listed so far (the counter c of the deal).
    int fileCount() const { return mFileCount; }
    int listsWritten() const { return mListsWritten; }

    // Writes a list atomically, mode 0600, making its folder (0700) when missing; a failure is
    // written to the daemon trace, and errno then tells why.
    static bool writeListFile(const QString& path, const QString& text);
    static bool writeListFile(const QString& path, const QByteArray& text);
    // Whether a list file can carry the path: no line feed, carriage return or NUL.
    static bool isListablePath(const QString& path);
    // The reason a run stopped by a full disk gives, naming the folder of its lists.
    static QString diskFullReason(const QString& listPath);

private:
    struct Entry {
        std::string name;
        bool isFolder;
        // A regular file: symbolic links, pipes, sockets and devices are neither.
        bool isFile;
        bool isLink;
        // ASCII without line breaks: the name is its own text and fits a list as it is.
        bool plainName;
    };
    enum class Step { GoOn, Stop };

    Step walkTopLevelEntry(const QString& entry, bool quotaExceeded);
    void listTopLevelFile(const QString& path);
    Step walkFolder(const QByteArray& nativeFolder, const QString& folder, bool isTopLevel,
                    bool listableFolder);
    Step visitEntry(const Entry& entry, const QByteArray& nativeFolder, const QString& path, bool listable);
    bool readFolder(const QByteArray& nativeFolder, std::vector<Entry>* entries) const;
    void refreshRunState();
    void addFile(const QString& path, bool insideFolder);
    void appendToList(int engine, const QString& path);
    void checkList(int engine, bool insideFolder, bool whateverItsSize);
    void markExcluded(const QString& path);
    void leaveOutNonRegular(const QString& path);
    void leaveOutLink(const QString& path);
    bool isSystemFolder(const QString& path) const;
    Outcome stopForFullDisk();

    Delegate& mDelegate;
    QString mListPathTemplate;
    SystemFolders mSystemFolders;
    // The lists being filled, as the text they are written with: list A (engine one), list B.
    struct PendingList {
        QByteArray text;
        int paths = 0;
        int files = 0;
    };
    PendingList mLists[2];
    QStringEncoder mEncoder{QStringEncoder::Utf8};
    bool mEngineStarted[2] = {false, false};
    int mFileCount = 0;
    int mListsWritten = 0;
    // Files and folders put into a list so far.
    int mPathsListed = 0;
    // The state seen last inside folders, and the quota of the current top-level entry.
    RunState mRunState;
    bool mQuotaExceeded = false;
    // A list could not be written for want of space.
    bool mDiskFull = false;
    int mPacingCounter = 0;
    QElapsedTimer mSinceRunState;
    Outcome mOutcome = Outcome::Completed;
};
