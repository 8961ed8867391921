#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

// The "[Desktop Entry]" group of a desktop entry file (the freedesktop.org desktop entry
// format), as the login items read and write them in the autostart folder. Only what
// they need: the group's keys with their string escapes undone, the program of an Exec line,
// and the file text of a new entry. Localised keys ("Name[de]") and other groups are kept out:
// nothing here writes back a file it read, so a foreign entry is never changed.
class DesktopEntry {
public:
    // The group of the file's text; none when the text is no UTF-8 or has no such group.
    static std::optional<DesktopEntry> parse(const QByteArray& text);
    static std::optional<DesktopEntry> read(const QString& path);

    bool contains(const QString& key) const { return mValues.contains(key); }
    // The value with the escapes of type string ("\s", "\n", "\t", "\r", "\\") undone; other
    // backslashes stay, for the Exec rules that come after.
    QString value(const QString& key) const { return mValues.value(key); }
    bool isTrue(const QString& key) const { return value(key) == QLatin1String("true"); }

    // The arguments of an Exec value, quotes and "%%" undone and field codes ("%f", "%U", ...)
    // dropped; none when a quote is left open or a field code is unknown.
    static std::optional<QStringList> execArguments(const QString& exec);
    // One argument as an Exec value holds it: quoted when it has a reserved character, "%"
    // doubled.
    static QString execArgument(const QString& argument);
    // A value of type string with the characters that need it escaped.
    static QString escaped(const QString& value);

private:
    QHash<QString, QString> mValues;
};
