/*
 * Turns a rate into display texts; both start from the same parsed number, so a rate refused by
 * one is refused by the other.
 */
#include "RateTexts.h"

namespace {

constexpr qsizetype kUnitLength = 4;
constexpr double kMegabytesPerByte = 9.5367431640625e-07;

} // namespace

std::optional<double> RateTexts::kilobytesPerSecond(const QString& rate) {
    if (rate.size() <= kUnitLength)
        return std::nullopt;
    bool number = false;
    const double value = rate.left(rate.size() - kUnitLength).toDouble(&number);
    if (!number || !(value < 1e15))
        return std::nullopt;
    // Keeps the divisor in timePerGigabyte above zero.
    return value > 0 ? value : 1.0;
}

std::optional<QString> RateTexts::speedText(const QString& rate) {
    const std::optional<double> value = kilobytesPerSecond(rate);
    if (!value)
        return std::nullopt;
    return QString::asprintf("%1.2f", *value * 8) + QStringLiteral(" Kb/sec");
}

std::optional<QString> RateTexts::timePerGigabyte(const QString& rate) {
    const std::optional<double> value = kilobytesPerSecond(rate);
    if (!value)
        return std::nullopt;
    // The constant is 1/1048576, so this is 1048576 divided by the rate: 1024 gives 1024 seconds,
    // shown as 17 mins 4 sec.
    const auto seconds = static_cast<unsigned long long>(1.0 / (*value * kMegabytesPerByte));
    const unsigned long long hours = seconds / 3600;
    const unsigned long long minutes = (seconds % 3600) / 60;
    const unsigned long long rest = seconds % 60;
    // From one hour up the seconds are dropped: 3661 gives "1 hours 1 mins".
    if (hours > 0)
        return minutes == 0 ? QString("%1 hours").arg(hours)
                            : QString("%1 hours %2 mins").arg(hours).arg(minutes);
    if (minutes > 0)
        return rest == 0 ? QString("%1 mins").arg(minutes) : QString("%1 mins %2 sec").arg(minutes).arg(rest);
    return QString("%1 sec").arg(rest);
}
