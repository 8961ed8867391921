#pragma once

#include <QString>

// The storage server's answer to a transfer tool whose protocol it no longer speaks. Every program
// that runs the tool reads it, and each stops what it does and asks the user for a newer version.
class ProtocolMismatch {
public:
    static QString text() { return QStringLiteral("@ERROR: protocol version mismatch"); }
    static bool isIn(const QString& toolText) { return toolText.contains(text()); }
};
