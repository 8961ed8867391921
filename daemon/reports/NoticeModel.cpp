/*
 * Answers the notice panel's questions about its content and frames, working only from the stored
 * notice and the arguments.
 */
#include "NoticeModel.h"

#include <algorithm>

NoticeModel::NoticeModel(const NoticeContent& content) : mContent(content) {}

bool NoticeModel::showsUpgradeButton() const {
    return mContent.message.startsWith(QLatin1String(upgradePrefix));
}

int NoticeModel::barValue() const {
    return std::clamp(mContent.usedQuota, 0, 100);
}

QString NoticeModel::barTextOf(int value) {
    return QString("%1 %").arg(value);
}

// Limits the value itself, since a caller may pass one that did not come from barValue: 75 on a
// bar 115 wide gives 86.25.
qreal NoticeModel::usedWidth(int value, qreal barWidth) {
    return std::clamp(value, 0, 100) * barWidth / 100;
}

// The third line is wider than the panel; the panel clips it.
QRect NoticeModel::subtitleFrame(int index) {
    switch (index) {
    case 0:
        return {17, 52, 375, 14};
    case 1:
        return {17, 130, 375, 14};
    default:
        return {17, 212, 475, 14};
    }
}
