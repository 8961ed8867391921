#pragma once

#include "EtchedTextCell.h"

#include <QLabel>

// A text label drawn etched (EtchedTextCell): by default with a white shadow at 30 % opacity.
// Its text is always plain text.
class EtchedText : public QLabel {
    Q_OBJECT
public:
    explicit EtchedText(const QString& text = QString(), QWidget* parent = nullptr);

    void setShadowColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    EtchedTextCell mCell;
};
