#pragma once

#include <QString>

// What the rename sheet's text asks for. The name is trimmed of blanks and line ends, and taken
// only as a name: one holding "/", a line break or NUL, or being "." or "..", would move the item
// elsewhere on the account instead of renaming it, so it is refused before any tool runs. An
// empty name or the item's own name asks for nothing.
class RenameRequest {
public:
    enum class Kind { Nothing, Refused, Rename };

    // The longest name the sheet takes.
    static constexpr int kMaximumLength = 250;

    // The typed text cut to the longest name; cut tells whether it was (the sheet beeps).
    static QString limited(const QString& typed, bool* cut);

    RenameRequest(const QString& oldPath, const QString& typed);

    Kind kind() const { return mKind; }
    QString name() const { return mName; }
    // "/" + name at the account's root, else the parent folder + "/" + name.
    QString newPath() const { return mNewPath; }
    QString oldPath() const { return mOldPath; }

    static const QString kRefusedAlert;

private:
    QString mOldPath;
    QString mName;
    QString mNewPath;
    Kind mKind = Kind::Nothing;
};
