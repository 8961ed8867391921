/*
 * Holds one pattern list together with the text it is typed as, and keeps both in step. Text from
 * the line edit is split into patterns, while loading and table edits go the other way and join
 * the patterns into text. Both paths reset the model, because the number of rows may change, and
 * only a table edit signals the new text.
 */
#include "PartialPatternModel.h"

PartialPatternModel::PartialPatternModel(QObject* parent) : QAbstractTableModel(parent) {}

// Only the keys are taken, in the map's sorted order, so the rows start out sorted.
void PartialPatternModel::load(const QVariantMap& partialFileExclusion) {
    setPatterns(partialFileExclusion.keys());
}

QVariantMap PartialPatternModel::partialFileExclusion() const {
    QVariantMap patterns;
    if (isPatterStringEmpty())
        return patterns;
    // A pattern listed twice ends up as a single key.
    for (const QString& pattern : mPatterns)
        patterns.insert(pattern, true);
    return patterns;
}

// The text is kept as typed, so "a,, b" stays as it is while the patterns become a and b. No
// tokenTextChanged here, since the new text came from the caller.
void PartialPatternModel::setTokenText(const QString& text) {
    beginResetModel();
    mPatterns = tokensOf(text);
    mTokenText = text;
    endResetModel();
}

QStringList PartialPatternModel::tokensOf(const QString& text) {
    QStringList tokens;
    for (const QString& token : text.split(',')) {
        const QString pattern = token.trimmed();
        if (!pattern.isEmpty())
            tokens << pattern;
    }
    return tokens;
}

bool PartialPatternModel::isPatterStringEmpty() const {
    return mTokenText.trimmed().isEmpty();
}

void PartialPatternModel::setPatterns(const QStringList& patterns) {
    beginResetModel();
    mPatterns = patterns;
    mTokenText = patterns.join(QStringLiteral(", "));
    endResetModel();
}

int PartialPatternModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(mPatterns.size());
}

int PartialPatternModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 1;
}

QVariant PartialPatternModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    return mPatterns.value(index.row());
}

// A row edited to hold commas becomes one pattern per token, as the line edit would make them.
bool PartialPatternModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // With rows a, b, c, editing b to "x, y" removes row 1 and inserts at 1 and 2, giving a, x, y,
    // c. Text without a single token is refused before the list is touched.
    const QStringList tokens = tokensOf(value.toString());
    if (!index.isValid() || role != Qt::EditRole || tokens.isEmpty())
        return false;
    QStringList patterns = mPatterns;
    patterns.removeAt(index.row());
    for (int i = 0; i < tokens.size(); ++i)
        patterns.insert(index.row() + i, tokens[i]);
    setPatterns(patterns);
    // Sent after the reset, so a listener that reads the model back finds the new rows.
    emit tokenTextChanged(mTokenText);
    return true;
}

Qt::ItemFlags PartialPatternModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable : Qt::NoItemFlags;
}

// The column has no title of its own ("token_name" names it, for no one to read): its header
// shows the title of an untitled column.
QVariant PartialPatternModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (section != 0 || orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    return QString();
}
