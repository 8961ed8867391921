/*
 * Adds to the stock table's painting, key and mouse handling, and leaves to the base class what is
 * not settled here. The image is kept as a member and read at each paint, so setting or clearing
 * it only has to schedule one.
 */
#include "TSTableView.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

TSTableView::TSTableView(QWidget* parent) : QTableView(parent) {
    QPalette colours = palette();
    colours.setColor(QPalette::Highlight, QColor::fromRgbF(0.33f, 0.37f, 0.4f, 1.0f));
    setPalette(colours);
}

void TSTableView::setBackgroundImage(const QImage& image) {
    mBackgroundImage = image;
    viewport()->update();
}

void TSTableView::clearBackgroundImage() {
    mBackgroundImage = QImage();
    viewport()->update();
}

void TSTableView::paintEvent(QPaintEvent* event) {
    if (!mBackgroundImage.isNull()) {
        // This painter must end with the block, before the base class opens its own on the same
        // viewport to draw the rows over the image.
        QPainter painter(viewport());
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(QRect(QPoint(0, 0), size()), mBackgroundImage);
    }
    QTableView::paintEvent(event);
}

void TSTableView::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
    if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete)
        emit deleteBackupSet();
}

void TSTableView::mousePressEvent(QMouseEvent* event) {
    const QModelIndex clicked = indexAt(event->position().toPoint());
    if (event->button() != Qt::RightButton || !clicked.isValid() || !selectionModel()) {
        QTableView::mousePressEvent(event);
        return;
    }
    // With rows 2 to 4 selected, a click on 3 keeps all three, while one on 7 leaves 7 alone.
    if (!selectionModel()->isRowSelected(clicked.row(), clicked.parent()))
        selectionModel()->select(clicked, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // NoUpdate moves the current cell without touching the selection settled above.
    selectionModel()->setCurrentIndex(clicked, QItemSelectionModel::NoUpdate);
    viewport()->repaint();
    event->accept();
}
