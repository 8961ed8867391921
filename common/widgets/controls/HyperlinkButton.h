#pragma once

#include <QPushButton>

class QLabel;

// A button whose title is drawn as a link, in the kit's link style (Hyperlink::hyperlinkFromString:
// blue, underlined over its whole length), without a frame and with a pointing hand over it. The
// failure notice's "view the logs?", "click here" and "error report" are such buttons; a click is
// an ordinary button's click.
class HyperlinkButton : public QPushButton {
    Q_OBJECT
public:
    explicit HyperlinkButton(const QString& title, QWidget* parent = nullptr);

    QString title() const { return accessibleName(); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    QLabel* mTitle;
};
