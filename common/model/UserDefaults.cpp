/*
 * Keeps preferences by key in a dictionary file and converts window frames to and from text. Reads
 * and changes go through the DictionaryFile member; setFrame() and frameForKey() add only the text
 * form on top of setObject() and objectForKey().
 */
#include "UserDefaults.h"

#include "ConfiguredPath.h"
#include "HostPaths.h"

#include <QRegularExpression>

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
    return mFile.change([&](QVariantMap& values) {
        values.insert(key, value);
        return true;
    });
}

bool UserDefaults::change(const DictionaryFile::Change& change, DictionaryFile::Damaged damaged) const {
    return mFile.change(change, damaged);
}

QString UserDefaults::stringFromRect(const QRect& rect) {
    return QString("{{%1, %2}, {%3, %4}}").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

std::optional<QRect> UserDefaults::rectFromString(const QString& text) {
    // The whole text must match, and only the origin may be negative. "{{-10, 20.5}, {300, 200}}"
    // gives x -10, y 21, width 300 and height 200, while a width of -5 gives no rectangle.
    static const QRegularExpression form(
        R"(^\s*\{\s*\{\s*(-?\d+(?:\.\d+)?)\s*,\s*(-?\d+(?:\.\d+)?)\s*\}\s*,\s*\{\s*(\d+(?:\.\d+)?)\s*,\s*(\d+(?:\.\d+)?)\s*\}\s*\}\s*$)");
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    return QRect(qRound(match.captured(1).toDouble()), qRound(match.captured(2).toDouble()),
                 qRound(match.captured(3).toDouble()), qRound(match.captured(4).toDouble()));
}

std::optional<QRect> UserDefaults::frameForKey(const QString& key) const {
    // A missing key yields an invalid QVariant, whose text is empty and does not match, so the
    // caller gets an empty optional rather than a zero rectangle.
    return rectFromString(objectForKey(key).toString());
}

bool UserDefaults::setFrame(const QRect& frame, const QString& key) const {
    return setObject(stringFromRect(frame), key);
}
