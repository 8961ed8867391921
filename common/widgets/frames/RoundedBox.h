#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

#include <optional>

// A box with a rounded, gradient-filled body and a rounded title tab (or a title bar across its
// top), for grouping views. The progress windows show the run's title in their boxes through
// the process-wide title: while one is set, every box draws it as its own title. Every new box
// sets the process-wide title to the empty string, so boxes made afterwards (and those already
// shown) draw an empty title until it is set again. Main thread only.
class RoundedBox : public QWidget {
    Q_OBJECT
public:
    explicit RoundedBox(QWidget* parent = nullptr);

    static void setGlobalTitle(const QString& title);
    static std::optional<QString> globalTitle();

    QString title() const { return mTitle; }
    void setTitle(const QString& title);
    qreal borderWidth() const { return mBorderWidth; }
    void setBorderWidth(qreal width);
    QColor borderColor() const { return mBorderColor; }
    void setBorderColor(const QColor& color);
    QColor titleColor() const { return mTitleColor; }
    void setTitleColor(const QColor& color);
    QColor gradientStartColor() const { return mGradientStartColor; }
    void setGradientStartColor(const QColor& color);
    QColor gradientEndColor() const { return mGradientEndColor; }
    void setGradientEndColor(const QColor& color);
    QColor backgroundColor() const { return mBackgroundColor; }
    void setBackgroundColor(const QColor& color);
    QFont titleFont() const { return mTitleFont; }
    bool drawsFullTitleBar() const { return mDrawsFullTitleBar; }
    void setDrawsFullTitleBar(bool full);
    bool isSelected() const { return mSelected; }
    void setSelected(bool selected);
    bool drawsGradientBackground() const { return mDrawsGradientBackground; }
    void setDrawsGradientBackground(bool gradient);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void setDefaults();
    void updateMargins();

    QString mTitle;
    qreal mBorderWidth = 2.0;
    QColor mBorderColor;
    QColor mTitleColor;
    QColor mGradientStartColor;
    QColor mGradientEndColor;
    QColor mBackgroundColor;
    QFont mTitleFont;
    bool mDrawsFullTitleBar = false;
    bool mSelected = true;
    bool mDrawsGradientBackground = true;
};
