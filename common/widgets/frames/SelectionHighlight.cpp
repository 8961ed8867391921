/*
 * Prepares item views for an image-based selection and draws that image. clearSelectionColours
 * changes a view's palette and installs a delegate that hides the style's own marking; draw then
 * stretches the focused or unfocused image to the row and keeps the result for the next row.
 */
#include "SelectionHighlight.h"

#include "KitImages.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QWidget>

namespace {

// Cells drawn on the highlight: without the style's selection panel or the focus frame round
// the current cell, in the selected text's colour.
class UnframedCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        if (option->state & QStyle::State_Selected) {
            // With the selected state removed, the style draws with the ordinary text colour, so
            // the highlighted text colour is copied into that role first.
            option->palette = selectedPalette(option->palette);
            option->state &= ~QStyle::State_Selected;
        }
        option->state &= ~QStyle::State_HasFocus;
    }

private:
    // Cells of one view share their palette: the selected one is made once, not per cell.
    QPalette selectedPalette(const QPalette& palette) const {
        // The key changes when a palette is modified, so a new palette on the view is picked up at
        // the next cell.
        if (palette.cacheKey() != mPaletteKey) {
            mPaletteKey = palette.cacheKey();
            mSelectedPalette = palette;
            mSelectedPalette.setColor(QPalette::Text, palette.color(QPalette::HighlightedText));
        }
        return mSelectedPalette;
    }

    // Mutable because initStyleOption is const yet fills this cache.
    mutable qint64 mPaletteKey = -1;
    mutable QPalette mSelectedPalette;
};

// An image without transparent pixels in a format that is copied without blending.
QImage forDrawing(const QImage& image) {
    // One pixel that isn't fully opaque is enough to keep the alpha channel. A null image skips
    // the loops and stays null, which draw tests for.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).alpha() != 255)
                return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return image.convertToFormat(QImage::Format_RGB32);
}

} // namespace

SelectionHighlight::SelectionHighlight(const QString& focusedImage, const QString& unfocusedImage)
    : mFocused(forDrawing(KitImages::imageNamed(focusedImage))),
      mUnfocused(forDrawing(KitImages::imageNamed(unfocusedImage))) {}

bool SelectionHighlight::isFirstResponder(const QWidget* view) {
    return view->hasFocus() && view->isActiveWindow();
}

void SelectionHighlight::clearSelectionColours(QAbstractItemView* view) {
    QPalette palette = view->palette();
    // All three groups are set so that the style's colour doesn't return when the window loses
    // focus or the view is disabled.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Highlight, Qt::transparent);
        palette.setColor(group, QPalette::HighlightedText, Qt::white);
    }
    view->setPalette(palette);
    // The view doesn't take ownership of a delegate through this call; being its parent is what
    // deletes it.
    view->setItemDelegate(new UnframedCellDelegate(view));
}

void SelectionHighlight::draw(QPainter& painter, const QRect& row, bool focused) const {
    const QImage& image = focused ? mFocused : mUnfocused;
    if (row.isEmpty() || image.isNull())
        return;
    // One pixmap is kept, for one size and focus state, so a change of either scales again. It
    // starts out null, whose empty size can't match a non-empty row, so the first draw fills it.
    if (mStretched.size() != row.size() || mStretchedFocused != focused) {
        mStretched =
            QPixmap::fromImage(image.scaled(row.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        mStretchedFocused = focused;
    }
    painter.drawPixmap(row.topLeft(), mStretched);
}
