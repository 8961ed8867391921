#pragma once

#include "ErrorClassifier.h"

#include <QSet>
#include <QString>
#include <QStringList>

class EngineKind;

// The files the transfer tool named in its error lines since each engine's last start. The tool
// cannot have sent a file it told it could not send: a record of that file from the same start is
// not believed. A new start (a retry, the next list) begins afresh.
class EngineErrorFiles {
public:
    // The engine (1 or 2) was started again.
    void clear(int engine);
    // The files the lines of the engine's error text name, as the engine kind reads them in the
    // program's column; absolute, as the records give them. The names found in this text.
    QStringList take(int engine, const QString& text, const EngineKind& kind, ErrorClassifier::Column column);
    bool names(int engine, const QString& path) const;

    // The path a line names as a record gives it: without the quotes the tool puts around it,
    // absolute and clean; empty for none.
    static QString recordPath(const QString& named);

private:
    QSet<QString> mPaths[2];
};
