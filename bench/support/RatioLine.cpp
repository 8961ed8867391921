/*
 * Builds one line of text through chained calls and prints it at the end. mLast holds the newest
 * ratio, so goal() must come straight after the ratio it judges.
 */
#include "RatioLine.h"

#include <cstdio>

RatioLine::RatioLine(const QString& tool, const QString& indent)
    : mText(indent + "ratio ours/" + tool + ":") {}

RatioLine& RatioLine::ratio(double ours, double theirs, const QString& measure) {
    mLast = ours / theirs;
    // The first ratio follows the colon after a space, later ones follow a comma.
    mText += (mFirst ? " " : ", ") + QString::asprintf("%.2f", mLast);
    if (!measure.isEmpty())
        mText += " " + measure;
    mFirst = false;
    return *this;
}

RatioLine& RatioLine::goal(double atMost) {
    // The unrounded ratio is compared: 1.204 against a goal of 1.20 is printed as 1.20 and yet is
    // not met.
    return note(QString::asprintf("goal: at or under %.2f, %s", atMost, mLast <= atMost ? "met" : "NOT met"));
}

RatioLine& RatioLine::note(const QString& text) {
    mText += " (" + text + ")";
    return *this;
}

void RatioLine::print() const {
    std::printf("%s\n", qPrintable(mText));
}

void RatioLine::printMissingSide(const char* program) {
    std::printf("%s: both sides must run to give a ratio\n", program);
}
