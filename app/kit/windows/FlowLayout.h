#pragma once

#include <QLayout>
#include <QList>

// Lays its widgets out left to right, in as many rows as the width it is given needs, each at the
// width it asks for (never wider than the whole width): the main window's controls under the panes,
// which are together wider than a small screen, wrap into a second row instead of running off it.
// The room a row has left goes to its widgets that expand sideways. A widget whose height follows
// its width, as a wrapped text's, is given the height it needs at the width it gets.
class FlowLayout : public QLayout {
public:
    FlowLayout(int horizontalSpacing, int verticalSpacing, QWidget* parent = nullptr);
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    // Places the items inside the rectangle, or only measures when place is false; the height used.
    int arrange(const QRect& rect, bool place) const;

    QList<QLayoutItem*> mItems;
    int mHorizontalSpacing;
    int mVerticalSpacing;
};
