#pragma once

#include <QWidget>

class ExclusionEditorModel;
class ExclusionIconModel;
class PartialPatternModel;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QTableView;
class QToolButton;
class QTreeView;

// The Exclude pane: the outline of default and user exclusions with its add, remove and
// select-all buttons, the hidden-files box, and the partial-name patterns as tokens and as a
// table. It binds the two models; nothing is stored before the window closes.
class ExcludePaneView : public QWidget {
    Q_OBJECT
public:
    ExcludePaneView(ExclusionEditorModel& outline, PartialPatternModel& patterns, QWidget* parent = nullptr);

    QCheckBox* hiddenFilesBox() const { return mHiddenFiles; }
    QToolButton* selectAllButton() const { return mSelectAll; }
    QTreeView* outlineView() const { return mOutline; }
    // Expands every group, as after each load.
    void expandAll();

private:
    void showSelectAllImage(const QString& image);
    void addFiles();

    ExclusionEditorModel& mModel;
    PartialPatternModel& mPatterns;
    ExclusionIconModel* mIcons;
    QTreeView* mOutline;
    QPushButton* mAdd;
    QPushButton* mRemove;
    QToolButton* mSelectAll;
    QCheckBox* mHiddenFiles;
    QLineEdit* mTokens;
    QTableView* mPatternTable;
};
