#pragma once

#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QString>

class QAbstractItemView;
class QPainter;
class QWidget;

// What the gradient-selection views draw under a selected row in place of the style's selection
// colour: one image stretched over the row while the view has the keyboard focus in the active
// window, another otherwise.
class SelectionHighlight {
public:
    SelectionHighlight(const QString& focusedImage, const QString& unfocusedImage);

    // Whether the view is what the keyboard types into in the window the user works in.
    static bool isFirstResponder(const QWidget* view);
    // Makes the view's cells draw no selection colour or focus frame of their own, and their
    // selected text white.
    static void clearSelectionColours(QAbstractItemView* view);

    void draw(QPainter& painter, const QRect& row, bool focused) const;

private:
    QImage mFocused;
    QImage mUnfocused;
    // The last image drawn, already stretched: rows of one view share their size.
    mutable QPixmap mStretched;
    mutable bool mStretchedFocused = false;
};
