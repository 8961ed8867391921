#include "HyperlinkButton.h"

#include "Hyperlink.h"

#include <QHBoxLayout>
#include <QLabel>

namespace {

constexpr int kMargin = 2;

} // namespace

HyperlinkButton::HyperlinkButton(const QString& title, QWidget* parent)
    : QPushButton(parent), mTitle(new QLabel(Hyperlink::hyperlinkFromString(title), this)) {
    // The title is the label's: the button's own text would be drawn a second time, unstyled.
    setAccessibleName(title);
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    mTitle->setTextFormat(Qt::RichText);
    mTitle->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    layout->addWidget(mTitle);
}

QSize HyperlinkButton::sizeHint() const {
    return mTitle->sizeHint() + QSize(2 * kMargin, 2 * kMargin);
}
