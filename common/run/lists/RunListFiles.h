#pragma once

#include "RunProfile.h"

#include <QString>
#include <QVariantMap>

#include <optional>

class RunFileHost;

// The list files of a run: the lists the file-list walk writes, the source file each engine
// reads its current list from, and the quota trim of a source file. A source file that cannot be
// written stops the run with a session line: an engine must never send an earlier list again.
class RunListFiles {
public:
    RunListFiles(RunFileHost& host, const RunProfile& profile);

    // The walk's list of the number.
    QString listPath(int number) const;
    // The list of the number by the path of the lists' template, which "%d" numbers: a worker
    // that writes lists takes the template's path from the owner's thread once.
    QString listTemplatePath() const;
    static QString numberedListPath(const QString& templatePath, int number);
    // The engine's source file (engine 1 or 2).
    QString sourcePath(int engine) const;
    // Makes the list the engine's source file; a list that does not exist leaves it none.
    // False, with the run stopped, when the source file could not be written.
    bool setSourceFileContents(const QString& listPath, int engine);
    // A restore list (its folder line, then its names) becomes the engine's source file of the
    // names; the folder line, the engine's source folder, is returned. An engine that restores
    // from the account's root reads each name after its folder and "/" instead, and "/" is
    // returned. Blank lines name nothing. A list that does not exist leaves an empty folder and no
    // source file. None, with the run stopped, when the source file could not be written.
    std::optional<QString> setRestoreSourceFileContents(const QString& listPath, int engine, bool fromRoot);
    // The quota trim: the engine's source file becomes its increment list and those of its
    // requested files that still fit the available megabytes, which it lowers by the bytes it keeps.
    // When either list is missing or unreadable the source file stays whole (a trace line says
    // so). False, with the run stopped, when the source file could not be written.
    bool updateTransferFilesForEngine(int engine, double* availableLimit);
    // After the engine's size run, before its start: a list whose data would not fit the
    // available megabytes is trimmed to what fits. The available megabytes are lowered by what the
    // list will send, and the limit is marked as applied when the list took all that was free.
    void checkforBackupQuotaLimitForEngine(int engine, double* availableLimit, bool* limitApplied);
    // Megabytes of the engine's request size file; 0, with a trace line, without one.
    double getBackupsetSize(int engine) const;
    // {"fileName": path, "bakupsetContents": text}, written as a list file.
    static bool writeFile(const QVariantMap& details);

private:
    bool writeSource(int engine, const QString& text);

    RunFileHost& mHost;
    RunProfile::Files mFiles;
};
