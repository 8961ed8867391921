#pragma once

#include <QString>
#include <QStringList>

// Text and path helpers every program of the system uses: path tests, percent escaping of
// request values, wildcard matching, and the reversible scrambling of the secrets and quota
// values that are stored on disk.
//
// Where an operation of the original design takes a text encoding, UTF-8 is the only one the
// system uses, so the argument is dropped and UTF-8 is implied. A null QString stands for
// "no value" (nil) on both sides.
namespace tessaryExtension {

// The text without white space and line breaks at either end.
QString trimCharactersAtFirstandLast(const QString& text);
// The text backwards. A surrogate pair stays in its order, so a character outside the basic
// plane is reversed as one character instead of turning into two broken halves.
QString reverseString(const QString& text);

// The file's contents decoded as UTF-8; a null string with the error when the file cannot be
// read, is not a regular file (a pipe, a device) or is not valid UTF-8.
QString loadStringFromFile(const QString& path, QString* error = nullptr);
// Writes the text as UTF-8, atomically, mode 0600; the folder must exist. A symbolic link at
// the path is refused and left as it is, with what it points at (see AtomicFile).
bool saveToFile(const QString& text, const QString& path, QString* error = nullptr);

// True for the items of a fixed compatibility list of system items ("/bin", "/tmp",
// "/Volumes", ...) and, for a path below "/Volumes", when the first folder inside the volume
// carries the name of such an item. The rules are kept literally: no Linux path begins with
// "/Volumes", so that branch only answers for paths in the original form.
bool isOSFile(const QString& path);
// That list of system items, in its order.
const QStringList& systemItems();
// False when the last path component is "." or "..".
bool fileVisible(const QString& path);

// Walks up from the path (after standardising it) towards dir and reports whether something on
// the way does not exist; missing receives the highest such path. The walk stops at dir, at
// "/", or at a path no longer than dir.
bool isAnyNonExistentDirectoryInPath(const QString& path, const QString& dir, QString* missing = nullptr);
// True when folder, standardised, is path itself or one of its ancestor folders.
bool isSuperStringOf(const QString& path, const QString& folder);
// True when path lies inside folder (begins with folder + "/"); a folder is never its own child,
// and the root folder "/" holds every other absolute path.
bool isChildOfFolder(const QString& folder, const QString& path);
// True when the path holds "/." anywhere (a component after a slash begins with a dot).
bool isChildOfHiddenFolder(const QString& path);

// Scrambling of stored secrets. Each UTF-16 unit u of the plain text becomes the unit 2u, as
// in every file written so far, when 2u is a character that UTF-8 text and XML property lists
// can carry. Every other unit (u >= 0x8000, whose top bit doubling would drop; units whose double
// is a control character, a surrogate half, U+FFFE or U+FFFF) is written as three units: the
// escape "!" (0x21) and two units 0x100 + high byte, 0x100 + low byte of u. Doubling never
// produces an odd unit, so the escape cannot be mistaken for a scrambled one, values stored
// earlier decode as before, and every text comes back whole from the file it is stored in.
// A null string stays null.
QString encryptedString(const QString& text);
QString decryptedString(const QString& text);

// The text's leading number as the original platform reads a number from text: blanks skipped,
// then an optional sign, digits, a fraction and an exponent; 0 when there is none ("1024 KB" is
// 1024, "abc" is 0).
double doubleValue(const QString& text);

// The text's leading number grouped as "#,##,###": the last three digits, then groups of two
// ("12,34,567"), rounded half to even to a whole number; "0" when it is 0, negative or not a
// number. The original's currency style adds nothing here: the pattern has neither a currency
// sign nor fraction digits, so only the grouped digits are shown.
QString numberFormat(const QString& text);

// Percent escaping of the UTF-8 bytes ("%" and two upper-case hexadecimal digits per byte).
// Left as they are: letters, digits and "!'()*-./_~" ...
QString stringByAddingRFC3875PercentEscapesUsingEncoding(const QString& text);
// ... the same but "_" is escaped too (values of share requests) ...
QString stringByAddingRFC3875PercentEscapesUsingEncodingForShare(const QString& text);
// ... and for query values such as passwords and keys only letters, digits and "*-._" stay.
QString stringByAddingRFC3875PercentEscapesUsingEncodingForKey(const QString& text);
// Every "%" with two hexadecimal digits replaced by its byte, the bytes read as UTF-8; a null
// string when an escape is malformed or the bytes are not valid UTF-8.
QString stringByReplacingRFC3875PercentEscapesUsingEncoding(const QString& text);

// The path with a backslash before each of "`~!#&*()[]?';<>". NOT shell-safe: blanks, "$",
// "|", double quotes and backslashes stay as they are. Never build a shell line with it; the
// system runs programs with argument lists only.
QString posixPathForString(const QString& path);

// Case-insensitive wildcard match of the whole text ("*" any run, "?" one character,
// backslashes literal). A pattern without "*" or "?" matches anywhere in the text; any pattern
// but "?" itself may be preceded by anything. False for a null pattern.
bool isStringMatchesExpression(const QString& text, const QString& pattern);

// The text between the first occurrence of from and the first occurrence of to; an empty
// string when either is missing (or empty) or to does not stand behind from.
QString subStringFromStringToString(const QString& text, const QString& from, const QString& to);
// With backward, the same between the last occurrences of both.
QString subStringFromStringToStringIsBackward(const QString& text, const QString& from, const QString& to,
                                              bool backward);

} // namespace tessaryExtension
