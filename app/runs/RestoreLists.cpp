/*
 * Deals names between two lists in memory and turns each full or finished one into a file. Both
 * lists draw their file numbers from one counter.
 */
#include "RestoreLists.h"

RestoreLists::RestoreLists(std::function<QString(int)> listPath, Write write, HandOver handOver)
    : mListPath(std::move(listPath)), mWrite(std::move(write)), mHandOver(std::move(handOver)) {}

void RestoreLists::add(const QString& name, const QString& folderLine, bool isFolder) {
    // Names 0, 2, 4 go to engine 1 and 1, 3, 5 to engine 2; a folder does not advance the turn, so
    // the next name joins its list.
    const int index = mNames % 2;
    List& list = mLists[index];
    if (!list.names.isEmpty() && list.folderLine != folderLine)
        write(list, index + 1);
    list.folderLine = folderLine;
    list.names << name;
    if (isFolder)
        ++list.folders;
    else
        ++mNames;
    if (list.names.size() >= kListSize)
        write(list, index + 1);
}

void RestoreLists::flush() {
    for (int index = 0; index < 2; ++index)
        if (!mLists[index].names.isEmpty())
            write(mLists[index], index + 1);
}

// The numbers follow the order of writing, which is the order the run takes waiting lists in.
void RestoreLists::write(List& list, int engine) {
    const QString path = mListPath(mListsWritten);
    const int count = int(list.names.size()) - list.folders;
    if (mWrite(path, list.folderLine + "\n" + list.names.join('\n'))) {
        // Advanced on success only: a failed list leaves its number to the next one, without a
        // gap.
        ++mListsWritten;
        mHandOver(path, engine, count);
    } else {
        mNamesNotWritten += count;
    }
    list.names.clear();
    list.folders = 0;
}
