#pragma once

#include <QSet>
#include <QString>

// The paths of the list each engine of a run was started on. The transfer tool's records are its
// own word: the run believes a record of a finished file only for a path it gave that engine, so
// that a tool printing names it was never given cannot make files count as backed up.
class EngineListPaths {
public:
    // The engine (1 or 2) runs the list of the text, one path a line; its earlier list is over.
    void take(int engine, const QString& listText);
    // Whether the engine's current list names the path (as a record gives it: absolute).
    bool holds(int engine, const QString& path) const;

private:
    QSet<QString> mPaths[2];
};
