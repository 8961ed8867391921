#pragma once

#include <QDBusConnection>
#include <QString>

class QObject;

// One running copy per user for the programs that own a name on the session bus: the first to
// start owns the name and serves its object; a later start asks that one to come forward
// ("Activate" of the interface) and gives way.
class BusNameClaim {
public:
    enum class Result { Owned, NoBus, AskedTheOwner, OwnerDidNotAnswer };

    // Registers the object (its adaptors, or with the options given) and takes the name; when
    // the name is taken, asks its owner to come forward. The error text of an unanswered call
    // goes to the error.
    static Result claim(QDBusConnection& bus, QObject* object, const QString& name, const QString& objectPath,
                        const QString& interfaceName, QDBusConnection::RegisterOptions options,
                        QString* error = nullptr);
};
