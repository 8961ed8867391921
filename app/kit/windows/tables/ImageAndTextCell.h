#pragma once

#include <QStyledItemDelegate>

// A cell with the row's image at its left and the text beside it: the image takes a slice of its
// width and three points, stands three points in and is centred in height; the text, and its
// editor, keep the rest of the cell. Text is drawn in the 11-point system font.
class ImageAndTextCell : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit ImageAndTextCell(QObject* parent = nullptr);

    // Where the image of that size stands in the cell.
    static QRect imageFrameForCellFrame(const QRect& cell, const QSize& image);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

protected:
    // The text's part of the cell: without the image, which this cell draws itself.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    QPixmap imageOf(const QStyleOptionViewItem& option, const QModelIndex& index) const;
    static QRect textFrame(const QRect& cell, const QPixmap& image);
};
