#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The account service's two quota answers as the daemon and the application read them.
class QuotaReplies {
public:
    // The recalculation's answer: its first word, up to a tab, is "<total>:<used>" in kilobytes;
    // anything else (an HTML page, other fields, no number) is no answer.
    static std::optional<QStringList> recalculationFields(const QString& reply);
    // The credential mapping's total in bytes: "tessary:<user>:<password>:<bytes>:<plan>"; none
    // for a refusal, a total that is not a number or one below zero.
    static std::optional<double> mappedTotalBytes(const QString& reply);
};
