#pragma once

#include <QLabel>

// A label for a file's path: the whole path is kept, and the label shows as much of it as its
// width holds, its folders cut in the middle, so that the file's name at the end stays in view
// however deep the folder. Its text is always plain text and is what it shows; a label not on the screen has
// no width to fit and holds the whole path.
class PathLabel : public QLabel {
    Q_OBJECT
public:
    explicit PathLabel(QWidget* parent = nullptr);

    void setPath(const QString& path);
    const QString& path() const { return mPath; }

    // The label asks for no width of its own: a long path never widens its window.
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void showFittingPart();
    QString fittingPart(int width) const;

    QString mPath;
};
