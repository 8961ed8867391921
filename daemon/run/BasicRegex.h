#pragma once

#include "FileRef.h"

#include <QByteArray>
#include <QList>

// A small wildcard pattern over a path's bytes: ".*" stands for any run of characters (also an
// empty one), a backslash makes the next character plain, every other character stands for
// itself. A pattern matches the whole rest of the path from the index it is asked at.
class BasicRegex {
public:
    explicit BasicRegex(const QByteArray& regex) : mRegex(regex) {}

    // NO makes this pattern compare the path's letters a to z as capitals (the pattern is then
    // made in capitals); YES compares bytes as they are. Each pattern keeps its own setting.
    void SetCaseInsensitiveL(bool caseInsensitive) { mCaseDelta = caseInsensitive ? 0 : 32; }
    bool matchesFileRef(const FileRef& path) const { return MatchesIndexFileRef(path, 0); }
    bool MatchesIndexFileRef(const FileRef& path, int from) const;

    // Whether any pattern of the list matches the path from the index.
    static bool MatchList(const QList<BasicRegex>& patterns, const FileRef& path, int from);
    // The index of the next byte equal to the character at or after start, or -1; looking for
    // the end of text (0) answers the length.
    static int LocateCharecter(const FileRef& path, int start, char character, int caseDelta);

private:
    bool MatchString(const FileRef& path, int pathAt, int patternAt) const;
    char pathCharacter(const FileRef& path, int at) const;

    QByteArray mRegex;
    int mCaseDelta = 0;
};
