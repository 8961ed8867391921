#pragma once

#include <QString>

// The folder of one computer inside an account, named after the computer or after a name the user
// typed: the application's folder-name window and preferences, and the daemon's first listing of
// an account, turn a name into that folder's name here.
//
// The name becomes exactly one folder of the account root: a path separator in it becomes "_", NUL
// goes, and the trimming leaves no dot at either end, so neither "." nor ".." remains and a typed
// "../x" or "a/b" never reaches a remote path or the local "SessionUpload/<name>/" folder.
class FolderNameRule {
public:
    enum class Brand { Norvane, Tessary };

    // The characters both brands remove; the daemon's own naming removes these.
    static QString commonRemovedCharacters();
    // The characters the application removes from a name for the brand.
    static QString removedCharacters(Brand brand);
    // Removes the characters, trims from both ends what is not a letter or a digit, then symbols,
    // then combining marks, and makes the rest one folder name; empty when nothing is left.
    static QString cleaned(const QString& name, const QString& removed);
    // The application's rule: a last word in parentheses ("(2)") is dropped first; with the suffix,
    // the name is upper-cased and "_MAC" appended (older classic accounts).
    static QString folderName(const QString& name, Brand brand, bool appendMac);
    // The daemon's rule for the computer's own folder: the common characters removed, the rest
    // upper-cased with "_MAC" appended; empty when nothing is left. The daemon's first listing
    // and its session uploads name the folder this way.
    static QString remoteFolderName(const QString& computerName);
};
