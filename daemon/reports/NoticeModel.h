#pragma once

#include "NoticeContent.h"

#include <QRect>
#include <QString>

// The notice panel's content and layout, decided without a widget: which texts go where, whether
// the upgrade button shows, how full the quota bar is. The frames are in the panel's own
// coordinates, y growing downwards, on a panel of panelWidth by panelHeight.
class NoticeModel {
public:
    static constexpr int panelWidth = 428;
    static constexpr int panelHeight = 264;
    static constexpr const char* upgradePrefix = "You have exceeded";

    explicit NoticeModel(const NoticeContent& content);

    QString title() const { return mContent.title; }
    QString message() const { return mContent.message; }
    // The three sub-lines of the panel, empty where the notice has none.
    QString subtitle(int index) const { return mContent.subtitles.value(index); }
    static QString nextJobHeading() { return QStringLiteral("Next scheduled job details:"); }

    // Only a notice about an exceeded quota offers the upgrade, with its message centred.
    bool showsUpgradeButton() const;
    bool centresMessage() const { return showsUpgradeButton(); }

    // The share of the quota the bar shows used, 0 to 100, and its text ("75 %").
    int barValue() const;
    QString barText() const { return barTextOf(barValue()); }
    static QString barTextOf(int value);
    // How far from the bar's left edge its darkened (unused) part starts, for a bar that wide.
    static qreal usedWidth(int value, qreal barWidth);

    static QRect closeButtonFrame() { return {6, 6, 24, 24}; }
    static QRect iconFrame() { return {303, 8, 120, 42}; }
    static QRect subtitleFrame(int index);
    static QRect messageFrame() { return {17, 73, panelWidth - 34, 64}; }
    static QRect barFrame() { return {303, 132, 115, 12}; }
    static QRect separatorFrame() { return {21, 155, 393, 1}; }
    static QRect nextJobHeadingFrame() { return {17, 165, 375, 18}; }
    static QRect titleFrame() { return {17, 188, panelWidth - 34, 36}; }
    static QRect viewLogButtonFrame() { return {325, 228, 85, 20}; }
    static QRect upgradeButtonFrame() { return {panelWidth / 2 - 42, 106, 85, 20}; }

private:
    NoticeContent mContent;
};
