/*
 * Reads and changes the preference dictionary through DictionaryFile and converts window frames to
 * and from their stored rectangle strings. frameForKey() and setFrame() are built on
 * objectForKey() and setObject(), so frames follow the same path as other values.
 */
#include "UserDefaults.h"

#include "ConfiguredPath.h"
#include "HostPaths.h"

#include <QRegularExpression>

#include <array>
#include <cmath>

namespace {

// The X server's coordinates are 16 bits: a value beyond them is a damaged one, which could also
// overflow when rounded to pixels.
constexpr double kLargestCoordinate = 32767;

} // namespace

QString UserDefaults::path() {
    ConfiguredPath::Fillers fillers;
    fillers.home = HostPaths::homeFolder();
    return ConfiguredPath::resolve(QStringLiteral("ApplicationPreferenceFile"), fillers);
}

UserDefaults::UserDefaults(const QString& path) : mFile(path) {}

QVariant UserDefaults::objectForKey(const QString& key) const {
    return mFile.read().value(key);
}

bool UserDefaults::setObject(const QVariant& value, const QString& key) const {
    // The callback changes one key in the values handed to it, so the other keys stay; its true
    // reports a change, even when the value was equal.
    return mFile.change([&](QVariantMap& values) {
        values.insert(key, value);
        return true;
    });
}

bool UserDefaults::change(const DictionaryFile::Change& change, DictionaryFile::Damaged damaged) const {
    return mFile.change(change, damaged);
}

// QRect(10, 20, 300, 200) becomes "{{10, 20}, {300, 200}}", which rectFromString() reads back
// unchanged.
QString UserDefaults::stringFromRect(const QRect& rect) {
    return QString("{{%1, %2}, {%3, %4}}").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

// Accepts fractions and blanks between the parts; a position may be negative, a size may not.
// "{{-8, 20.4}, {300, 200}}" gives x -8, y 20, width 300 and height 200.
std::optional<QRect> UserDefaults::rectFromString(const QString& text) {
    static const QRegularExpression form(
        R"(^\s*\{\s*\{\s*(-?\d+(?:\.\d+)?)\s*,\s*(-?\d+(?:\.\d+)?)\s*\}\s*,\s*\{\s*(\d+(?:\.\d+)?)\s*,\s*(\d+(?:\.\d+)?)\s*\}\s*\}\s*$)");
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    std::array<int, 4> values{};
    for (int part = 0; part < 4; ++part) {
        const double value = match.captured(part + 1).toDouble();
        if (std::abs(value) > kLargestCoordinate)
            return std::nullopt;
        values[part] = qRound(value);
    }
    return QRect(values[0], values[1], values[2], values[3]);
}

std::optional<QRect> UserDefaults::frameForKey(const QString& key) const {
    // A key that is not there gives an invalid QVariant, whose text matches no rectangle, so the
    // result is none.
    return rectFromString(objectForKey(key).toString());
}

bool UserDefaults::setFrame(const QRect& frame, const QString& key) const {
    return setObject(stringFromRect(frame), key);
}
