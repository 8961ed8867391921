#pragma once

#include <QSplitter>

// A split view whose divider is drawn with a bar and a dimple and held away from the edges: a
// side-by-side split keeps 30 per cent of its width on either side; a stacked one keeps half of
// its height above and a fifth below. The thin and static variants change the limits and the
// drawing.
class TSSplitView : public QSplitter {
    Q_OBJECT
public:
    explicit TSSplitView(Qt::Orientation orientation, QWidget* parent = nullptr);

    virtual int dividerThickness() const { return 10; }
    virtual bool drawsDimple() const { return true; }
    // The limits of the divider at the index from the proposed ones, in the view's coordinates.
    virtual double constrainMinCoordinate(double proposed, int index) const;
    virtual double constrainMaxCoordinate(double proposed, int index) const;
    // The position held inside the limits of the divider at the index.
    int clampedPosition(int position, int index) const;

protected:
    QSplitterHandle* createHandle() override;
    double extent() const;
};
