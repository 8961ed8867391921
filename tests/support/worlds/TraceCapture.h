#pragma once

#include <QMutex>
#include <QStringList>

// Collects the platform layer's trace lines for the life of the object.
class TraceCapture {
public:
    TraceCapture();
    ~TraceCapture();

    QStringList lines() const;
    bool contains(const QString& text) const;

private:
    mutable QMutex mLock;
    QStringList mLines;
};
