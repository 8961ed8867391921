#pragma once

#include <QAbstractTableModel>
#include <QStringList>
#include <QVariantMap>

// The partial-name patterns of the Exclude pane, shown twice: as the comma-separated tokens of a
// line edit and as the rows of a one-column table ("token_name"). Both edit this one list, so
// they stay in step; the table's rows are editable, a blank edit keeps the pattern.
class PartialPatternModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit PartialPatternModel(QObject* parent = nullptr);

    void load(const QVariantMap& partialFileExclusion);
    // Every pattern on; empty while the token text is blank.
    QVariantMap partialFileExclusion() const;

    QStringList patterns() const { return mPatterns; }
    QString tokenText() const { return mTokenText; }
    // The line edit's text: each comma-separated token, trimmed, is one pattern; blank tokens are
    // none.
    void setTokenText(const QString& text);
    bool isPatterStringEmpty() const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    // The table changed the list: the line edit shows this text.
    void tokenTextChanged(const QString& text);

private:
    static QStringList tokensOf(const QString& text);
    void setPatterns(const QStringList& patterns);

    QStringList mPatterns;
    QString mTokenText;
};
