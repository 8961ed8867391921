#pragma once

#include <QColor>

class QAbstractButton;

// A button's title colour, kept in its palette: the normal and the pressed title.
class ButtonTextColor {
public:
    static QColor textColor(const QAbstractButton& button);
    static void setTextColor(QAbstractButton& button, const QColor& color);
    static void setAlternateTextColor(QAbstractButton& button, const QColor& color);
};
