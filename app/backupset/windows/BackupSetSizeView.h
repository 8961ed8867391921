#pragma once

#include "MainWindowState.h"

#include <QWidget>

class LabelledLevel;
class QToolButton;

// The backup set's total size under its table: a level of how much of the quota the set takes,
// with the size on it, white once the set fills the quota.
class BackupSetSizeView : public QWidget {
    Q_OBJECT
public:
    explicit BackupSetSizeView(QWidget* parent = nullptr);

    void render(const MainWindowState& state);
    // The information button, which the set's information window points at.
    QToolButton* infoButton() const { return mInfo; }

signals:
    void infoRequested();

private:
    LabelledLevel* mLevel;
    QToolButton* mInfo;
};
