#pragma once

#include <QWidget>

// The brand's logo at the end of the toolbar; a click opens the brand's web site.
class NorvaneLogoView : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize kSize{130, 50};

    explicit NorvaneLogoView(QWidget* parent = nullptr);
    void setBrandA(bool brandA);

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool mBrandA = true;
};
