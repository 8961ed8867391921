#pragma once

#include <QString>

// The two files an Orka delete keeps in the account's private folder while it runs: the list the
// transfer tool works through ("DeleteFiles.txt") and the tool's output as it arrives. Both stay
// until the delete's result has been recorded, so that a delete the application never saw to its
// end (it was killed, or quit, while the tool ran) is found and completed at the next login. The
// delete job and that completion name them here.
class DeleteRunFiles {
public:
    static const QString kListName;
    static const QString kOutputName;

    // The files in the folder; an empty folder names no files.
    explicit DeleteRunFiles(const QString& folder) : mFolder(folder) {}

    QString folder() const { return mFolder; }
    QString listPath() const;
    QString outputPath() const;
    // Whether either file is there.
    bool anyLeft() const;
    void remove() const;

private:
    QString mFolder;
};
