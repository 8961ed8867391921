#pragma once

#include <QString>

// The two user names that every log line is rewritten with, answered by the program that runs
// (its application controller). A program registers one with TSLogger::setUserNames at
// start-up; with none registered both names are empty and lines are left as they are.
// Lines are logged from any thread, so both answers must be safe to ask from any thread.
class TSLoggerUserNames {
public:
    virtual ~TSLoggerUserNames() = default;

    // The name of the account the user signed in with; it replaces the mapped name in lines.
    virtual QString currentNorvaneUserName() const = 0;
    // The name the storage service knows the account by; an empty answer rewrites nothing.
    virtual QString currentTessaryUserName() const = 0;
};
