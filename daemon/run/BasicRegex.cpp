/*
 * Matches a path against a small wildcard pattern by walking both together from left to right.
 * Plain characters are compared one by one; at a ".*" the matcher calls itself for each place
 * where the rest of the pattern could begin. When case is to be ignored only the path's letters
 * are raised, so the pattern must already be in capitals.
 */
#include "BasicRegex.h"

namespace {

// With a delta of 32 'a' (97) becomes 'A' (65); a delta of 0 leaves every byte alone.
char asCapital(char character, int caseDelta) {
    return caseDelta != 0 && character >= 'a' && character <= 'z' ? char(character - caseDelta) : character;
}

} // namespace

bool BasicRegex::MatchesIndexFileRef(const FileRef& path, int from) const {
    return from >= 0 && from <= path.length() && MatchString(path, from, 0);
}

bool BasicRegex::MatchList(const QList<BasicRegex>& patterns, const FileRef& path, int from) {
    for (const BasicRegex& pattern : patterns)
        if (pattern.MatchesIndexFileRef(path, from))
            return true;
    return false;
}

int BasicRegex::LocateCharecter(const FileRef& path, int start, char character, int caseDelta) {
    if (character == '\0')
        return path.length();
    for (int at = start; at < path.length(); ++at)
        if (asCapital(path.characterAtIndex(at), caseDelta) == character)
            return at;
    return -1;
}

char BasicRegex::pathCharacter(const FileRef& path, int at) const {
    return asCapital(path.characterAtIndex(at), mCaseDelta);
}

// Pattern "/a.*b" on "/axbb" first tries the b at index 3, which leaves one character over and
// fails, then the b at index 4, which ends the path and matches.
bool BasicRegex::MatchString(const FileRef& path, int pathAt, int patternAt) const {
    const int patternLength = int(mRegex.size());
    while (patternAt < patternLength) {
        const char current = mRegex[patternAt];
        if (current == '.' && patternAt + 1 < patternLength && mRegex[patternAt + 1] == '*') {
            int rest = patternAt + 2;
            if (rest >= patternLength)
                return true;
            // The run ends where the pattern's next plain character occurs: try each such place.
            const char next =
                mRegex[rest] == '\\' && rest + 1 < patternLength ? mRegex[rest + 1] : mRegex[rest];
            // When another ".*" follows, its '.' is no character to search for, so every position
            // is tried, the end of the path included.
            const bool nextIsRun = mRegex[rest] == '.' && rest + 1 < patternLength && mRegex[rest + 1] == '*';
            for (int at = pathAt; at <= path.length(); ++at) {
                if (!nextIsRun) {
                    at = LocateCharecter(path, at, next, mCaseDelta);
                    if (at < 0 || at >= path.length())
                        return false;
                }
                if (MatchString(path, at, rest))
                    return true;
            }
            return false;
        }
        char wanted = current;
        // A backslash that ends the pattern has nothing to make plain and is compared as itself.
        if (current == '\\' && patternAt + 1 < patternLength)
            wanted = mRegex[++patternAt];
        if (pathAt >= path.length() || pathCharacter(path, pathAt) != wanted)
            return false;
        ++pathAt;
        ++patternAt;
    }
    // The pattern is used up here; characters left in the path mean no match.
    return pathAt == path.length();
}
