#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The account service's two quota answers as the daemon and the application read them. A figure
// no account can have (not a number, infinite, or beyond QuotaFile::kLargestFigure) makes the
// answer no answer: a service that lies must not stop every run with the quota message.
class QuotaReplies {
public:
    // The recalculation's answer: its first word, up to a tab, is "<total>:<used>" in kilobytes;
    // anything else (an HTML page, other fields, no number, a figure no account can have) is no
    // answer. A used figure below zero is left to the caller, which counts it as none.
    static std::optional<QStringList> recalculationFields(const QString& reply);
    // The credential mapping's total in bytes: "tessary:<user>:<password>:<bytes>:<plan>"; none
    // for a refusal or a total that totalBytes() refuses.
    static std::optional<double> mappedTotalBytes(const QString& reply);
    // The mapping's total as its text gives it, in bytes; none unless it is a number from 0 to the
    // largest figure an account can have.
    static std::optional<double> totalBytes(const QString& bytes);
};
