#pragma once

#include <QString>

// Whether a name the server gave (an enumeration key, a listing name, a search hit) may enter a
// restore list. The server is not trusted: a name that climbs out with "..", an absolute name where
// a relative one belongs, or a line end that splits one list line into two would make the restore
// write outside the folder the user chose. Such a name is refused, never repaired, so the restore
// reports it as a failed file instead of restoring something the user did not pick.
class RestoreName {
public:
    enum class Form { Relative, Absolute };

    // Empty when the name is usable in the form, else the reason it is refused.
    static QString refusal(const QString& name, Form form);
    // As above, and the local path the account path gives under the chosen folder (the folder
    // followed by the account path, as the download writes it) lies inside that folder.
    static QString refusal(const QString& accountPath, const QString& chosenFolder);
    // The session log's line for a refused name; a line end or NUL in it is shown escaped, so
    // that it cannot split the log's own line.
    static QString refusalLine(const QString& name, const QString& reason);
};
