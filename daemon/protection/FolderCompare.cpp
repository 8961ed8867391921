/*
 * Exact, case-sensitive equality of two texts; -1 says nothing about their order.
 */
#include "FolderCompare.h"

int FolderCompare::FolderCompare(const QString& text, const QString& other) {
    if (text.size() != other.size())
        return -1;
    for (qsizetype at = text.size() - 1; at >= 0; --at)
        if (text[at] != other[at])
            return -1;
    return 0;
}
