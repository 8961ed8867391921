#pragma once

#include <QString>
#include <QStringList>

// What the notice of an account's first login says: the folders the default backup set really
// took in, by their names, or that it took in none, so that the notice never names a folder the
// set lacks.
class FirstLoginNoticeText {
public:
    // The folders added to the set, in the order they were added.
    static QString text(const QStringList& addedFolders);
};
