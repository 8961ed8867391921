#pragma once

#include <QList>
#include <QString>

#include <utility>

// The lines of a record that must not be lost to a disk that is full when they are due: a run's
// verdict. Text that could not be written is held in memory and written by the next call that
// finds room, in order; a file's text is never written ahead of what is held for it. The daemon
// holds its runs' verdicts here and tries again on its tick and before the next run.
class HeldRecordLines {
public:
    // Appends the text to the file after whatever is held for it; holds both when they cannot be
    // written now.
    void write(const QString& path, const QString& text);
    // Writes what is held; true when nothing is held any more.
    bool writeHeld();
    bool isEmpty() const { return mHeld.isEmpty(); }

private:
    // Each file with the text held for it, in the order the files were first held.
    QList<std::pair<QString, QString>> mHeld;
};
