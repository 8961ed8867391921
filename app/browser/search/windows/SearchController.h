#pragma once

#include "SearchPanel.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QTableView;
class QToolButton;

// The search panel: a window-modal dialog over the main window with the search field, its recent
// searches, the results table and the actions on the ticked rows. It renders the panel's state
// and hands every control to SearchPanel, which decides; every way of closing it (Done, Close,
// Escape, the close box) goes through the panel so the modes of the opening are cleared.
class SearchController : public QDialog {
    Q_OBJECT
public:
    SearchController(SearchPanel& panel, const QString& applicationName, QWidget* parent);

    void render(const SearchPanelState& state);

protected:
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    void buildActions();
    void sizeColumns();
    void rebuildRecentMenu(const QStringList& recent);
    void renderSelection(SearchResultsModel::SelectionState selection);
    void request(SearchPanel::Action::Kind kind);
    void confirmDelete(const SearchPanel::Action& action);
    void confirmEmptyTrash();
    void showAlert(const QString& text);
    void showContextMenu(const QPoint& position);

    SearchPanel& mPanel;
    QString mApplicationName;
    QLineEdit* mSearchField = nullptr;
    QToolButton* mRecentButton = nullptr;
    QMenu* mRecentMenu = nullptr;
    QPushButton* mSearchButton = nullptr;
    QCheckBox* mIgnoreCase = nullptr;
    QLabel* mHeading = nullptr;
    QLabel* mSearchingIn = nullptr;
    QProgressBar* mProgress = nullptr;
    QTableView* mTable = nullptr;
    QCheckBox* mSelectAll = nullptr;
    QLabel* mCount = nullptr;
    QPushButton* mDelete = nullptr;
    QPushButton* mRestore = nullptr;
    QPushButton* mMoveBack = nullptr;
    QPushButton* mEmptyTrash = nullptr;
    QPushButton* mDone = nullptr;
    QPushButton* mClose = nullptr;
};
