// Every control the application's windows show, taken as a user takes it: each menu item, toolbar
// item, button and context-menu item of the main window (classic and Orka, both brands), the
// preferences, the scheduler and the login window is triggered in turn, and none may be a control
// that nothing listens to or whose command reaches the controller with nothing to handle it.

#include "ProgramShell.h"

#include "AppWindows.h"
#include "LoginWindow.h"
#include "MainWindow.h"
#include "PreferencesWindow.h"
#include "SchedulerWindow.h"
#include "TSOutlineView.h"
#include "TSTableView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>

#include <gtest/gtest.h>

#include <functional>

namespace {

// How many connections a signal of an object has; QObject keeps the count to itself.
struct SignalReceivers : QObject {
    static int of(const QObject* object, const char* signal) {
        return (object->*(&SignalReceivers::receivers))(signal);
    }
};

bool hasListener(const QAbstractButton* button) {
    return SignalReceivers::of(button, SIGNAL(clicked(bool))) > 0 ||
           SignalReceivers::of(button, SIGNAL(toggled(bool))) > 0 ||
           SignalReceivers::of(button, SIGNAL(pressed())) > 0 || button->group() != nullptr;
}

bool hasListener(const QAction* action) {
    return SignalReceivers::of(action, SIGNAL(triggered(bool))) > 0 ||
           SignalReceivers::of(action, SIGNAL(toggled(bool))) > 0 || action->menu() != nullptr;
}

QString controlLabel(const QObject* control, const QString& text) {
    const QString name = control->objectName();
    return name.isEmpty() ? text : QString("%1 (%2)").arg(text, name);
}

// Walks the controls of windows; what a control opens is answered with its escape (or only)
// button, so that the walk goes on and chooses nothing that changes the account.
class ControlWalk {
public:
    explicit ControlWalk(ProgramShell& shell) : mShell(shell) {
        QObject::connect(&mDismisser, &QTimer::timeout, [this] { dismissOne(); });
        mDismisser.start(5);
    }

    // The controls of the window, menus first; actions named in `last` are left to the end. They
    // are all found first: a command may render the menus or the toolbar anew, and each is then
    // taken as the window has it at that moment.
    void walkWindow(QWidget* window, const QString& name, const QStringList& last = {}) {
        mKept = window;
        Pending now;
        Pending deferred;
        if (auto* main = qobject_cast<QMainWindow*>(window)) {
            for (QAction* menu : main->menuBar()->actions())
                if (menu->menu())
                    collectMenu(window, menu->menu(), name + " > " + menu->text(), last, now, deferred);
        }
        for (QToolBar* toolBar : window->findChildren<QToolBar*>())
            for (QAction* action : toolBar->actions())
                if (!action->isSeparator() && action->isVisible() && action->isEnabled() && !action->menu() &&
                    !qobject_cast<QWidgetAction*>(action))
                    collectAction(window, action, name + " toolbar > " + controlLabel(action, action->text()),
                                  last, now, deferred);
        for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
            if (!button->isVisibleTo(window) || !button->isEnabled() || button->inherits("QToolBarExtension"))
                continue;
            if (auto* tool = qobject_cast<QToolButton*>(button);
                tool && qobject_cast<QToolBar*>(button->parentWidget()) && tool->defaultAction())
                continue; // the toolbar's own item, taken above
            const QString label = name + " button > " + controlLabel(button, button->text());
            // A box nothing listens to is read when its window's command is given.
            if (!hasListener(button) && !button->isCheckable()) {
                dead << label + ": nothing listens";
                continue;
            }
            QPointer<QAbstractButton> guarded(button);
            QPointer<QWidget> owner(window);
            const QString objectName = button->objectName();
            now.append({label, [guarded, owner, objectName] {
                            QAbstractButton* current = guarded;
                            if (!current && owner && !objectName.isEmpty())
                                current = owner->findChild<QAbstractButton*>(objectName);
                            if (current && current->isEnabled())
                                current->click();
                        }});
        }
        for (const auto& [label, fire] : now + deferred)
            take(label, fire);
        mKept = nullptr;
    }

    // The context menu an item view builds at a right click.
    void walkContextMenu(QWidget* view, const QString& name) {
        // The menu opens at once; it is read before any event can close it.
        emit view->customContextMenuRequested(QPoint(4, 4));
        QPointer<QMenu> menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) {
            dead << name + ": no context menu";
            return;
        }
        Pending now;
        Pending deferred;
        for (QAction* action : menu->actions())
            if (!action->isSeparator() && action->isEnabled())
                collectAction(menu, action, name + " > " + controlLabel(action, action->text()), {}, now,
                              deferred);
        for (const auto& [label, fire] : now)
            take(label, fire);
        if (menu)
            menu->close();
    }

    QStringList dead;
    QStringList taken;

private:
    using Pending = QList<std::pair<QString, std::function<void()>>>;

    void collectMenu(QWidget* window, QMenu* menu, const QString& path, const QStringList& last, Pending& now,
                     Pending& deferred) {
        for (QAction* action : menu->actions()) {
            if (action->isSeparator() || !action->isVisible() || !action->isEnabled())
                continue;
            if (action->menu())
                collectMenu(window, action->menu(), path + " > " + action->text(), last, now, deferred);
            else
                collectAction(window, action, path + " > " + controlLabel(action, action->text()), last, now,
                              deferred);
        }
    }

    void collectAction(QWidget* window, QAction* action, const QString& label, const QStringList& last,
                       Pending& now, Pending& deferred) {
        if (!hasListener(action)) {
            dead << label + ": nothing listens";
            return;
        }
        QPointer<QAction> guarded(action);
        QPointer<QWidget> owner(window);
        const QString objectName = action->objectName();
        const auto fire = [guarded, owner, objectName] {
            QAction* current = guarded;
            if (!current && owner && !objectName.isEmpty())
                current = owner->findChild<QAction*>(objectName);
            if (current && current->isEnabled())
                current->trigger();
        };
        if (last.contains(objectName))
            deferred.append({label, fire});
        else
            now.append({label, fire});
    }

    void take(const QString& label, const std::function<void()>& fire) {
        const qsizetype before = mShell.unhandled->size();
        fire();
        settle();
        taken << label;
        for (qsizetype call = before; call < mShell.unhandled->size(); ++call)
            dead << label + ": " + mShell.unhandled->at(call).at(0).toString() + " is handled by nothing";
    }

    // What the control opened is answered, so that the next control is the user's again.
    void settle() {
        for (int round = 0; round < 50; ++round) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            if (!dismissOne())
                return;
        }
    }

    bool dismissOne() {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            popup->close();
            return true;
        }
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == mKept)
            return false;
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            QAbstractButton* answer = box->escapeButton();
            if (!answer && box->buttons().size() == 1)
                answer = box->buttons().first();
            if (answer) {
                answer->click();
                return true;
            }
        }
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
        return true;
    }

    ProgramShell& mShell;
    QTimer mDismisser;
    QPointer<QWidget> mKept;
};

QString deadList(const QStringList& dead) {
    return dead.join('\n');
}

// The session's windows in the order a user meets them; the commands that end the session or the
// program come last, then the login window the session's end shows.
void walkSession(const QString& brand, bool orka) {
    ProgramShell shell(brand, orka);
    ControlWalk walk(shell);
    MainWindow& main = shell.main();
    ASSERT_TRUE(main.isVisible());
    walk.walkWindow(&main, "main",
                    {"onDisconnect:", "terminate:", "showPreferencesWindow:", "onSchedulerButtonClick:"});
    walk.walkContextMenu(main.remoteOutline(), "remote outline menu");
    walk.walkContextMenu(main.localOutline(), "local outline menu");
    walk.walkContextMenu(main.backupSetTable(), "backup set table menu");

    shell.controller->performAction("showPreferencesWindow:");
    PreferencesWindow* preferences = shell.windows->preferencesWindow();
    ASSERT_NE(preferences, nullptr);
    walk.walkWindow(preferences, "preferences");

    shell.controller->performAction("onSchedulerButtonClick:");
    SchedulerWindow* scheduler = shell.connections->schedulerWindow();
    ASSERT_NE(scheduler, nullptr);
    walk.walkWindow(scheduler, "scheduler");

    walk.walkWindow(shell.windows->loginWindow(), "login");
    EXPECT_TRUE(walk.dead.isEmpty()) << deadList(walk.dead).toStdString();
    EXPECT_TRUE(walk.taken.filter("main button > ").size() > 3) << walk.taken.join('\n').toStdString();
    EXPECT_FALSE(walk.taken.filter("Recalculate").isEmpty());
}

struct WalkedSession {
    const char* name;
    const char* brand;
    bool orka;
};

// Each case runs in a program of its own, as a brand's configuration is read once.
class ControlWalkOfASession : public testing::TestWithParam<WalkedSession> {};

TEST_P(ControlWalkOfASession, ReachesNoDeadControl) {
    walkSession(GetParam().brand, GetParam().orka);
}

INSTANTIATE_TEST_SUITE_P(Sessions, ControlWalkOfASession,
                         testing::Values(WalkedSession{"BrandAClassic", "norvane", false},
                                         WalkedSession{"BrandAOrka", "norvane", true},
                                         WalkedSession{"BrandBClassic", "tessary", false},
                                         WalkedSession{"BrandBOrka", "tessary", true}),
                         [](const testing::TestParamInfo<WalkedSession>& info) { return info.param.name; });

// Before a login only the login window is there.
TEST(ControlWalk, TheLoginWindowBeforeAnyLogin) {
    ProgramShell shell("norvane");
    ControlWalk walk(shell);
    walk.walkWindow(shell.windows->loginWindow(), "login");
    EXPECT_TRUE(walk.dead.isEmpty()) << deadList(walk.dead).toStdString();
    EXPECT_FALSE(walk.taken.filter("Upgrade Account").isEmpty()) << walk.taken.join('\n').toStdString();
}

} // namespace
