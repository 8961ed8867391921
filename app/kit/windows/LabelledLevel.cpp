/*
 * Lays a label over a progress bar from 0 to 100 whose own text is switched off.
 */
#include "LabelledLevel.h"

#include <QHBoxLayout>
#include <QLabel>

#include <algorithm>

namespace {

constexpr int kLevelWidth = 140;
constexpr int kLabelInset = 4;

} // namespace

LabelledLevel::LabelledLevel(const QString& levelName, const QString& labelName, QWidget* parent)
    : QProgressBar(parent), mLabel(new QLabel(this)) {
    setObjectName(levelName);
    mLabel->setObjectName(labelName);
    setRange(0, 100);
    setTextVisible(false);
    setMinimumWidth(kLevelWidth);
    // The layout sits on the bar itself, which keeps the label centred as the bar changes size.
    auto* onLevel = new QHBoxLayout(this);
    onLevel->setContentsMargins(kLabelInset, 0, kLabelInset, 0);
    onLevel->addWidget(mLabel, 0, Qt::AlignCenter);
}

void LabelledLevel::setLabelText(const QString& text) {
    mLabel->setText(text);
    // A text 150 wide needs 158 with both insets; one of 100 needs 108, and the bar stays at 140.
    setMinimumWidth(std::max(kLevelWidth, mLabel->sizeHint().width() + 2 * kLabelInset));
}

void LabelledLevel::setLabelColour(const QColor& colour) {
    QPalette palette = mLabel->palette();
    palette.setColor(QPalette::WindowText, colour);
    mLabel->setPalette(palette);
}
