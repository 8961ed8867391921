#pragma once

#include <QString>

#include <optional>

// The texts of a rate test's result, from the tool's rate text: a number of kilobytes per second
// followed by a four-character unit ("512.00kB/s"). A rate of 0 or less counts as 1.
class RateTexts {
public:
    // The speed in kilobits per second, "8.00 Kb/sec" for a rate of 1; nothing for a text that
    // is no rate.
    static std::optional<QString> speedText(const QString& rate);
    // How long one gigabyte takes: "291 hours 16 mins", "17 mins 4 sec", "5 sec".
    static std::optional<QString> timePerGigabyte(const QString& rate);

private:
    static std::optional<double> kilobytesPerSecond(const QString& rate);
};
