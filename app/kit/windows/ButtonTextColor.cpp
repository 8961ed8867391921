/*
 * Changes a button's title colours by editing a copy of its palette and setting it back, which
 * leaves the palette's other colours as they were.
 */
#include "ButtonTextColor.h"

#include <QAbstractButton>

QColor ButtonTextColor::textColor(const QAbstractButton& button) {
    return button.palette().color(QPalette::Active, QPalette::ButtonText);
}

void ButtonTextColor::setTextColor(QAbstractButton& button, const QColor& color) {
    QPalette palette = button.palette();
    // Both groups are set so that the title keeps its colour when its window loses the focus. The
    // Disabled group is left alone.
    palette.setColor(QPalette::Active, QPalette::ButtonText, color);
    palette.setColor(QPalette::Inactive, QPalette::ButtonText, color);
    button.setPalette(palette);
}

// The pressed title of a check button shows in its highlighted text colour.
void ButtonTextColor::setAlternateTextColor(QAbstractButton& button, const QColor& color) {
    QPalette palette = button.palette();
    palette.setColor(QPalette::HighlightedText, color);
    button.setPalette(palette);
}
