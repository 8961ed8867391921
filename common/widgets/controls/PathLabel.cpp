/*
 * Keeps the full path apart from the label's text and recomputes the shown part whenever the path,
 * width, font, style or visibility changes.
 */
#include "PathLabel.h"

#include <QEvent>
#include <QFontMetrics>

PathLabel::PathLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    // Lets a layout give the label whatever width is left, regardless of its hint.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void PathLabel::setPath(const QString& path) {
    mPath = path;
    showFittingPart();
}

QSize PathLabel::minimumSizeHint() const {
    return {0, QLabel::minimumSizeHint().height()};
}

QSize PathLabel::sizeHint() const {
    return {0, QLabel::sizeHint().height()};
}

void PathLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    showFittingPart();
}

void PathLabel::showEvent(QShowEvent* event) {
    QLabel::showEvent(event);
    showFittingPart();
}

void PathLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        showFittingPart();
}

// Setting the text only when it differs avoids needless layout updates, since this also runs from
// resizeEvent().
void PathLabel::showFittingPart() {
    const QString shown = isVisible() ? fittingPart(contentsRect().width()) : mPath;
    if (shown != text())
        setText(shown);
}

// The folders give way first, cut in their middle; the file's name is cut only when it alone is
// wider than the label.
QString PathLabel::fittingPart(int width) const {
    const QFontMetrics metrics = fontMetrics();
    if (metrics.horizontalAdvance(mPath) <= width)
        return mPath;
    // For "/logs/a.txt" the last slash is at 5, so the name starts at 6 and the folder part keeps
    // its slash. Without a slash, -1 + 1 gives 0 and the path is all name.
    const qsizetype nameStart = mPath.lastIndexOf(QLatin1Char('/')) + 1;
    const QString name = mPath.mid(nameStart);
    const int nameWidth = metrics.horizontalAdvance(name);
    if (nameStart == 0 || nameWidth >= width)
        return metrics.elidedText(mPath, Qt::ElideMiddle, width);
    // The folders get only the width that the uncut name leaves over.
    return metrics.elidedText(mPath.left(nameStart), Qt::ElideMiddle, width - nameWidth) + name;
}
