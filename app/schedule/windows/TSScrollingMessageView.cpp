/*
 * Draws the schedule strip as a scaled image with a separate child label for the text, and turns a
 * left press into scheduleBackup(). Each new message replaces the child label with a fresh one,
 * while the same message leaves it alone. The label is placed by hand, not by a layout, so both a
 * new message and a resize must set its geometry from textFrame().
 */
#include "TSScrollingMessageView.h"

#include "KitImages.h"

#include <QMouseEvent>
#include <QPixmap>

namespace {

// The text keeps 5 pixels from the image's sides and 7 from its top and bottom.
constexpr int kTextInsetX = 5;
constexpr int kTextInsetY = 7;
constexpr int kTextPointSize = 11;
constexpr int kStripHeight = 34;
// The system's dark grey, a third of white.
const QColor kDarkGrey(85, 85, 85);

// The parent owns the view; the caller still has to place and show it.
QLabel* scrollinTextView(const QString& text, QWidget* parent) {
    auto* view = new QLabel(parent);
    view->setObjectName(QStringLiteral("TSScrollinTextView"));
    QFont font = view->font();
    font.setBold(true);
    font.setPointSize(kTextPointSize);
    view->setFont(font);
    QPalette palette = view->palette();
    palette.setColor(QPalette::WindowText, kDarkGrey);
    view->setPalette(palette);
    view->setAlignment(Qt::AlignCenter);
    // Markup characters in a message appear as typed.
    view->setTextFormat(Qt::PlainText);
    view->setTextInteractionFlags(Qt::NoTextInteraction);
    // A click on the text is the strip's click.
    view->setAttribute(Qt::WA_TransparentForMouseEvents);
    view->setText(text);
    return view;
}

} // namespace

TSScrollingMessageView::TSScrollingMessageView(QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("TSScrollingMessageView"));
    setFrameShape(QFrame::NoFrame);
    setPixmap(QPixmap::fromImage(KitImages::imageNamed(QStringLiteral("nve_schedule_label"))));
    setScaledContents(true);
    setFixedHeight(kStripHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

// A strip 400 wide and 34 high leaves the text 390 by 20, starting at (5, 7).
QRect TSScrollingMessageView::textFrame() const {
    return rect().adjusted(kTextInsetX, kTextInsetY, -kTextInsetX, -kTextInsetY);
}

void TSScrollingMessageView::setMessage(const QString& message) {
    // The pointer is tested first, so even an empty first message makes a view.
    if (mScrollingTextview && mScrollingTextview->text() == message)
        return;
    delete mScrollingTextview;
    mScrollingTextview = scrollinTextView(message, this);
    mScrollingTextview->setGeometry(textFrame());
    // A child added to a parent that is already visible stays hidden until it is shown.
    mScrollingTextview->show();
}

void TSScrollingMessageView::mousePressEvent(QMouseEvent* event) {
    // The signal goes out on the press, not on the release.
    if (event->button() == Qt::LeftButton)
        emit scheduleBackup();
    QLabel::mousePressEvent(event);
}

void TSScrollingMessageView::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    // A resize can come before the first message, when there is no text view yet.
    if (mScrollingTextview)
        mScrollingTextview->setGeometry(textFrame());
}
