#pragma once

#include "PaneGeometry.h"
#include "PreferenceValues.h"
#include "PreferenceWindowState.h"

#include <QMainWindow>

#include <functional>
#include <memory>

class ExcludePaneView;
class ExclusionEditorModel;
class GeneralPaneState;
class GeneralPaneView;
class PartialPatternModel;
class PreferenceController;
class QActionGroup;
class QPropertyAnimation;
class QStackedWidget;
class QToolBar;

// The preferences window: a toolbar of the panes ("General", or "General " for Orka accounts,
// "Auto-Pause", "Exclude") over the pane shown, a window that resizes to the pane with an
// animation keeping its left and top edges, and, when it closes, the apply of what it shows. The
// panes' rules live in GeneralPaneState and the exclusion models; this class only binds them.
class PreferencesWindow : public QMainWindow {
    Q_OBJECT
public:
    // Whether Shift is held, asked when a cross-fade starts; tests feed their own.
    using ModifierSource = std::function<Qt::KeyboardModifiers()>;

    PreferencesWindow(PreferenceController& controller, bool norvaneBrand, QWidget* parent = nullptr);
    ~PreferencesWindow() override;

    // Loads the files, builds the panes of the account's kind and shows the first one, the window
    // centred over the owner (or the screen) and wholly on the screen.
    void showWindow(const QWidget* owner = nullptr);
    void selectPane(PaneGeometry::Pane pane, bool animate = true);
    void selectExcludeTab() { selectPane(PaneGeometry::Pane::Exclude); }

    void setCrossFade(bool on) { mCrossFade = on; }
    void setShiftSlowsAnimation(bool on) { mShiftSlowsAnimation = on; }
    void setModifierSource(ModifierSource source) { mModifiers = std::move(source); }
    // The length of the last pane change's animation, in milliseconds.
    int lastAnimationMilliseconds() const { return mLastAnimation; }
    const PreferenceWindowState& state() const { return *mWindowState; }
    QToolBar* toolBar() const { return mToolBar; }
    QStackedWidget* panes() const { return mPanes; }
    ExcludePaneView* excludePane() const { return mExcludePane; }
    GeneralPaneState* generalState() const { return mPaneState.get(); }
    ExclusionEditorModel* exclusionModel() const { return mOutline.get(); }

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildPanes();
    void buildToolBar();
    void openMultipleMacWindow(GeneralPaneView* general);
    void showNotices();
    void animateTo(const QRect& frame, bool crossFade);
    PreferenceValues shownValues() const;

    PreferenceController& mController;
    bool mNorvaneBrand;
    bool mCrossFade = false;
    bool mShiftSlowsAnimation = false;
    bool mShown = false;
    bool mSizingPane = false;
    int mLastAnimation = 0;
    ModifierSource mModifiers;
    PreferenceValues mLoaded;
    std::unique_ptr<PreferenceWindowState> mWindowState;
    std::unique_ptr<GeneralPaneState> mPaneState;
    std::unique_ptr<ExclusionEditorModel> mOutline;
    std::unique_ptr<PartialPatternModel> mPatterns;
    QToolBar* mToolBar;
    QActionGroup* mPaneActions;
    QStackedWidget* mPanes;
    ExcludePaneView* mExcludePane = nullptr;
    QPropertyAnimation* mResize;
};
