#pragma once

#include <QString>

// The line that compares our time with the reference tool's:
// "  ratio ours/<tool>: 0.93 elapsed (goal: at or under 1.20, met), 1.05 processor".
class RatioLine {
public:
    explicit RatioLine(const QString& tool, const QString& indent = QStringLiteral("  "));

    // One ratio ours/theirs, with what it is a ratio of (may be empty).
    RatioLine& ratio(double ours, double theirs, const QString& measure = {});
    // "(goal: at or under <goal>, met)" or "..., NOT met)" after the last ratio.
    RatioLine& goal(double atMost);
    // "(<text>)" after the last ratio.
    RatioLine& note(const QString& text);
    void print() const;

    // "<program>: both sides must run to give a ratio"
    static void printMissingSide(const char* program);

private:
    QString mText;
    bool mFirst = true;
    double mLast = 0;
};
