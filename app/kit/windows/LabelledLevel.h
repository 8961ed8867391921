#pragma once

#include <QProgressBar>

class QLabel;

// A level bar with its figure written on it, as the quota and the backup set's size show theirs:
// at least as wide as the bar is drawn, and wider when the text needs it, so that a longer text
// ("Recalculating in progress…") is never cut.
class LabelledLevel : public QProgressBar {
public:
    LabelledLevel(const QString& levelName, const QString& labelName, QWidget* parent);

    QLabel* label() const { return mLabel; }
    void setLabelText(const QString& text);
    void setLabelColour(const QColor& colour);

private:
    QLabel* mLabel;
};
