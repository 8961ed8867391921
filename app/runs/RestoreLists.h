#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// The numbered lists of a restore: names are dealt in turn to two lists, A for engine one and B
// for engine two, and a list is written (its folder line first, then one name per line) when it
// holds 950 names, when its folder changes, or at the end, and handed over at once. The lists of
// the files the user picked hold names of one folder only; so do the lists of an enumerated
// folder, whose names are account paths under one folder line.
class RestoreLists {
public:
    // Writes the list text to the path; false when it could not be written.
    using Write = std::function<bool(const QString& path, const QString& text)>;
    // A written list, the engine it is meant for (1 or 2) and its number of names.
    using HandOver = std::function<void(const QString& path, int engine, int names)>;

    static constexpr int kListSize = 950;

    RestoreLists(std::function<QString(int)> listPath, Write write, HandOver handOver);

    // The name goes into the next list in turn; a list whose folder differs is written first. A
    // folder to be made (one that holds nothing) goes with the names without counting as one.
    void add(const QString& name, const QString& folderLine, bool isFolder = false);
    // Writes the lists that hold names.
    void flush();

    int names() const { return mNames; }
    int listsWritten() const { return mListsWritten; }
    // Names whose list could not be written.
    int namesNotWritten() const { return mNamesNotWritten; }

private:
    struct List {
        QString folderLine;
        QStringList names;
        int folders = 0;
    };

    void write(List& list, int engine);

    std::function<QString(int)> mListPath;
    Write mWrite;
    HandOver mHandOver;
    List mLists[2];
    int mNames = 0;
    int mListsWritten = 0;
    int mNamesNotWritten = 0;
};
