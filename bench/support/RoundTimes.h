#pragma once

#include <QList>

// Every round of a side, for its spread: a machine with other work times the same round apart.
class RoundTimes {
public:
    void add(double seconds) { mSeconds.append(seconds); }
    bool known() const { return !mSeconds.isEmpty(); }
    double best() const;
    double median() const;
    double worst() const;

private:
    QList<double> mSeconds;
};
