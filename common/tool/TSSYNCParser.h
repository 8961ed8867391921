#pragma once

#include "DataHandler.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>

// Turns one line that the transfer tool writes on standard output into Data() calls on a record.
// A line comes in one of two forms:
//  - the column form of the classic tool, a run of values each in square brackets, whose column
//    names are chosen by a column option 0 to 8 (HeadderForType);
//  - the attribute form of the storage-platform tool, one element whose attributes k="v" are the
//    fields and which ends with "/>".
// The engines (progress lines), the local file-list database (delete output) and the remote
// operations (listings, searches, versions, quota, folder size) call it, each with its own
// record and option. Everything is static and shares no state, so any thread may parse.
//
// A line is never read past its end, whatever it holds: cut in the middle of an attribute or an
// entity, ending in "/", megabytes long or binary.
class TSSYNCParser {
public:
    TSSYNCParser() = delete;

    // Empties the record, then parses the line by its first character: "<" the attribute form,
    // "[" the column form with the option's column list. Returns 0 when parsed, -1 when the line
    // is shorter than 2 characters or has fewer values than columns (or the option has no
    // column list), -2 when the line is of neither form.
    static int ParseLineStr(const QString& line, DataHandler& handler, int option);

    // The column names of an option, made once per process; nullptr for an option outside 0-8.
    static const QStringList* HeadderForType(int option);

    // The column form: the line is split at every "]" and the empty parts are dropped; each
    // value is its part's text after the part's first "[" (text between "]" and "[" is thus
    // dropped). The last column takes the rest of the line, so a "]" inside it comes through:
    // everything after its "[" up to the line's end, less the one "]" that closes the line.
    // Returns 0, or -1 with no field set when there are fewer values than columns or no column.
    static int FlatParseStringData(const QString& line, DataHandler& handler, const QStringList& columns);

    // The column form in one pass over the line, without a copy: the first `count` values by the
    // rules of FlatParseStringData, as views into the line, in `values` (room for `count`).
    // False when the line has fewer values than that or count is not positive.
    static bool SplitColumns(QStringView line, qsizetype count, QStringView* values);

    // The number a value holds, as QString::toDouble reads it: 0 for none. The tool's byte counts,
    // plain decimal digits padded with zeros, are read without the general conversion.
    static double NumberOf(QStringView value);

    // Puts a value into a text of the caller's, after `prefix` when one is given, in the text's
    // own memory when it has room: records refilled line after line then need no new memory for
    // each line. A null value makes the text null.
    static void CopyValue(QStringView value, QString& text, QStringView prefix = {});

    // The attribute form: the line is cut into tokens at blanks outside double quotes; a token
    // without "=" (the element's name) is skipped, every key="value" token is passed with its
    // entities decoded. An element closed by ">" instead of
    // "/>" loses its last attribute, as the tool expects. Always 0.
    static int xmlParseStringData(const QString& line, DataHandler& handler);

    // The attribute form for answers of the web service: -2 for a line that begins "<?xml" or
    // "<tree" or ends "/tree>"; otherwise the walk of xmlParseStringData, which here also
    // reports the last attribute of an element closed by ">". 0 otherwise.
    static int xmlWebParseStringData(const QString& line, DataHandler& handler);

    // The walk of xmlParseStringData over a line of the attribute form, without a copy: calls
    // perAttribute with each attribute's key and its value as the line holds it, entities and all.
    static void ForEachAttribute(QStringView line,
                                 const std::function<void(QStringView key, QStringView value)>& perAttribute);

    // Where the token that starts at `start` ends: -1 when start is at or past the end of the
    // line; 0 when the element is over there (">" or "/>"); otherwise the index just past the
    // space that ends the token, the index of the ">" of a closing "/>", or the line's length
    // plus 1 when the token runs to the end. Spaces and "/>" inside double quotes do not count.
    static qsizetype LocateNextDataLocation(const QString& line, qsizetype start);

    // Splits one token key="value" followed by one character (a space or the "/" of "/>"): the
    // key is the text before the first "="; the value is what follows the key, "=" and opening
    // quote, less the token's last 2 characters (empty when the token is too short for that).
    // Returns -1 and leaves both untouched for a token without "=".
    static int ExtractData(const QString& token, QString* key, QString* data);
};

namespace TSSYNCParser_Private {

// Decodes "&amp;", "&apos;", "&quot;", "&lt;", "&gt;" and the numeric references "&#NNN;" and
// "&#xHH;" (the ";" may be missing). A number that is not a character (zero, a surrogate, above
// U+10FFFF) and "&#" without a number stay as written; so does any other entity, up to and
// including its ";". A character above U+FFFF becomes its surrogate pair.
QString stringByDecodingXMLEntities(const QString& text);

} // namespace TSSYNCParser_Private
