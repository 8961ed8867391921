/*
 * Keeps check states in a property list: read passes each loaded value through stateOf, so callers
 * meet only the three known strings, while write stores the map as given.
 */
#include "CheckStateFile.h"

#include "PropertyList.h"

QString CheckStateFile::stateOf(const QVariant& value) {
    // Only text is compared, so a stored number 1 reads as "0".
    if (value.typeId() != QMetaType::QString)
        return kNotSelected;
    const QString text = value.toString();
    return text == kSelected || text == kPartlySelected ? text : kNotSelected;
}

QVariantMap CheckStateFile::read() const {
    QVariantMap states = PropertyList::readDictionary(mPath);
    for (auto it = states.begin(); it != states.end(); ++it)
        it.value() = stateOf(it.value());
    return states;
}

bool CheckStateFile::write(const QVariantMap& states, QString* error) const {
    return PropertyList::write(mPath, states, PropertyList::Format::Xml, error);
}
