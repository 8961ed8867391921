#pragma once

#include <QHeaderView>

// The column headers of the application's tables: the metal bar stretched over each section,
// then the title twice, first in white at 70 % a point lower, then in black over it, so that it
// looks engraved. A column without a title shows the header's title for empty columns.
class iTableColumnHeaderCell : public QHeaderView {
    Q_OBJECT
public:
    // The Exclude pane's pattern column is titled so when nothing else names it.
    static const QString kPartialNameTitle;

    explicit iTableColumnHeaderCell(const QString& emptyTitle = kPartialNameTitle, QWidget* parent = nullptr);

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

private:
    QString titleOf(int logicalIndex) const;

    QString mEmptyTitle;
};
