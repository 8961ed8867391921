#pragma once

#include <QString>
#include <QStringList>

// What the notice at the end of a scheduled job says, taken out of the notice dictionary: the
// desktop notification and the notice panel show the same.
struct NoticeContent {
    QString title;
    QString message;
    // The sub-lines: the first two always (empty where the notice has none), the third when present.
    QStringList subtitles;
    // Share of the account's quota in use, 0 to 100.
    int usedQuota = 0;
};
