// Every control the application's windows show, taken in turn as a user takes it: the menus, the
// toolbars, the buttons and the context menus of the main window (logged in), the preferences, the
// scheduler window and the login window. A control fails the walk when nothing receives what it
// sends, when its action reaches the controller's fallback for actions nothing handles, or when a
// window's signal it sends has no receiver in the program's wiring.
#include "AppTestApp.h"
#include "AppWindows.h"
#include "DistributedNotificationCenter.h"
#include "EventWait.h"
#include "LoginWindow.h"
#include "MainWindow.h"
#include "NorvaneforMacController.h"
#include "PreferencesWindow.h"
#include "SchedulerWindow.h"
#include "ShellWiring.h"
#include "Shots.h"
#include "TempRoot.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDBusConnection>
#include <QDesktopServices>
#include <QMenu>
#include <QMenuBar>
#include <QMetaMethod>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>

namespace {

// The application's windows, able to tell which of their signals the wiring left without receiver.
class ProbedWindows : public AppWindows {
public:
    using AppWindows::AppWindows;

    QStringList signalsWithoutReceiver() const {
        QStringList names;
        const QMetaObject& meta = AppWindows::staticMetaObject;
        for (int index = meta.methodOffset(); index < meta.methodCount(); ++index) {
            const QMetaMethod method = meta.method(index);
            if (method.methodType() == QMetaMethod::Signal && !isSignalConnected(method))
                names << QString::fromLatin1(method.name());
        }
        return names;
    }
};

// Questions, sheets and file dialogs a control opens are answered with their cancel, as a user
// who only looks would; the walk goes on under them.
class DialogCloser : public QObject {
public:
    DialogCloser() {
        mTimer.setInterval(20);
        QObject::connect(&mTimer, &QTimer::timeout, this, [] {
            if (QWidget* modal = QApplication::activeModalWidget())
                modal->close();
        });
        mTimer.start();
    }

private:
    QTimer mTimer;
};

// The pages a control opens (help, website, the account's pages) are only noted, not opened.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    UrlCatcher() {
        for (const char* scheme : {"http", "https", "file"})
            QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    ~UrlCatcher() override {
        for (const char* scheme : {"http", "https", "file"})
            QDesktopServices::unsetUrlHandler(scheme);
    }

public slots:
    void open(const QUrl& url) { opened << url; }

public:
    QList<QUrl> opened;
};

// QObject::receivers is protected: its pointer, named through a class that makes it public, counts
// the receivers of any object's signal.
struct ReceiverCount : QObject {
    using QObject::receivers;
};

int receiversOf(const QObject* object, const char* signal) {
    return (object->*(&ReceiverCount::receivers))(signal);
}

// A button whose click reaches nothing: no receiver of its signals, no group, no menu or action.
bool sendsNothing(const QAbstractButton* button) {
    // A check box is a field of its window's form, read with the form as a text field is.
    if (button->group() || button->isCheckable())
        return false;
    if (const auto* tool = qobject_cast<const QToolButton*>(button);
        tool && (tool->defaultAction() || tool->menu()))
        return false;
    if (const auto* push = qobject_cast<const QPushButton*>(button); push && push->menu())
        return false;
    for (const char* signal :
         {SIGNAL(clicked(bool)), SIGNAL(toggled(bool)), SIGNAL(pressed()), SIGNAL(released())})
        if (receiversOf(button, signal) > 0)
            return false;
    return true;
}

bool sendsNothing(const QAction* action) {
    if (action->menu() || action->actionGroup())
        return false;
    for (const char* signal : {SIGNAL(triggered(bool)), SIGNAL(toggled(bool))})
        if (receiversOf(action, signal) > 0)
            return false;
    return true;
}

// One control as the walk finds it again after each step (menus are rebuilt, windows come and go).
struct Control {
    QString window;
    QString kind;
    QString name;
    QString text;
    // Nothing receives what it sends: a dead control, whatever its action's name.
    bool dead = false;

    QString describe() const { return QString("%1 %2 \"%3\" (%4)").arg(window, kind, text, name); }
    bool operator<(const Control& other) const { return describe() < other.describe(); }
};

// The session as a login leaves it, over the program's own wiring.
struct WalkedProgram {
    TempRoot root;
    DistributedNotificationCenter center{QDBusConnection(QStringLiteral("no bus"))};
    QObject owner;
    NorvaneforMacController* controller;
    std::unique_ptr<ProbedWindows> windows;
    std::unique_ptr<ShellWiring> wiring;
    QStringList unhandled;

    WalkedProgram(const QString& brand, bool orka)
        : root(brand), controller((appTestApp(), NorvaneforMacController::init(center, &owner))) {
        windows = std::make_unique<ProbedWindows>(controller->applicationName());
        wiring = std::make_unique<ShellWiring>(*windows, *controller);
        QObject::connect(controller, &NorvaneforMacController::actionNotHandled,
                         [this](const QString& action) { unhandled << action; });
        controller->awakeFromNib();
        controller->applicationDidFinishLaunching();
        AccountSession& session = controller->session();
        session.gNorvaneUserName = "alice";
        session.gNorvaneQuota = "1048576";
        controller->setCurrentTessaryUserName("alice");
        controller->setOrkaUserStatus(orka, false);
        controller->onLoginSuccess();
    }
    ~WalkedProgram() { wiring.reset(); }
};

bool isShowing(const QWidget* widget) {
    return widget && widget->isVisible() && widget->isEnabled();
}

// The controls a user can take in the window: enabled items of its menu bar and toolbars, its
// enabled visible buttons, and the items of the context menus of its views.
QList<Control> controlsOf(const QString& window, QWidget* top) {
    QList<Control> found;
    if (auto* main = qobject_cast<QMainWindow*>(top); main && main->menuWidget())
        for (QAction* menu : main->menuBar()->actions())
            if (menu->menu())
                for (QAction* item : menu->menu()->actions())
                    if (!item->isSeparator() && item->isEnabled() && item->isVisible())
                        found.append(
                            {window, "menu item", item->objectName(), item->text(), sendsNothing(item)});
    for (QToolBar* toolbar : top->findChildren<QToolBar*>())
        for (QAction* item : toolbar->actions())
            // A widget the toolbar holds is walked as the window's own buttons and fields.
            if (!item->isSeparator() && !qobject_cast<QWidgetAction*>(item) && item->isEnabled() &&
                item->isVisible() && isShowing(toolbar))
                found.append({window, "toolbar item", item->objectName(), item->text(), sendsNothing(item)});
    for (QAbstractButton* button : top->findChildren<QAbstractButton*>())
        if (isShowing(button) && button->window() == top && !qobject_cast<QMenu*>(button->parent()))
            found.append({window, "button", button->objectName(), button->text(), sendsNothing(button)});
    return found;
}

QAction* findAction(QWidget* top, const Control& control) {
    for (QAction* action : top->findChildren<QAction*>())
        if (action->objectName() == control.name && action->text() == control.text && action->isEnabled())
            return action;
    if (auto* main = qobject_cast<QMainWindow*>(top))
        for (QAction* menu : main->menuBar()->actions())
            if (menu->menu())
                for (QAction* item : menu->menu()->actions())
                    if (item->objectName() == control.name && item->text() == control.text)
                        return item;
    return nullptr;
}

QAbstractButton* findButton(QWidget* top, const Control& control) {
    for (QAbstractButton* button : top->findChildren<QAbstractButton*>())
        if (button->objectName() == control.name && button->text() == control.text && isShowing(button))
            return button;
    return nullptr;
}

// Takes the control when the window still shows it; false when it is gone.
bool take(QWidget* top, const Control& control) {
    if (control.kind == "button") {
        QAbstractButton* button = findButton(top, control);
        if (!button)
            return false;
        button->click();
        return true;
    }
    QAction* action = findAction(top, control);
    if (!action)
        return false;
    action->trigger();
    return true;
}

// The context menus the window's views open: each item opened afresh and taken.
QList<Control> contextMenuItems(const QString& window, QWidget* top) {
    QList<Control> found;
    for (QAbstractItemView* view : top->findChildren<QAbstractItemView*>()) {
        if (!isShowing(view) || view->contextMenuPolicy() != Qt::CustomContextMenu)
            continue;
        const QModelIndex first = view->model() ? view->model()->index(0, 0) : QModelIndex();
        const QPoint at = first.isValid() ? view->visualRect(first).center() : QPoint(5, 5);
        emit view->customContextMenuRequested(at);
        for (QMenu* menu : top->findChildren<QMenu*>()) {
            if (!menu->isVisible())
                continue;
            for (QAction* item : menu->actions())
                if (!item->isSeparator() && item->isEnabled())
                    found.append({window, "context menu item of " + view->objectName(), item->objectName(),
                                  item->text(), sendsNothing(item)});
            menu->close();
        }
    }
    return found;
}

bool takeFromContextMenu(QWidget* top, const Control& control) {
    const QString viewName = control.kind.section(' ', 4);
    auto* view = top->findChild<QAbstractItemView*>(viewName);
    if (!isShowing(view))
        return false;
    const QModelIndex first = view->model() ? view->model()->index(0, 0) : QModelIndex();
    emit view->customContextMenuRequested(first.isValid() ? view->visualRect(first).center() : QPoint(5, 5));
    for (QMenu* menu : top->findChildren<QMenu*>()) {
        if (!menu->isVisible())
            continue;
        for (QAction* item : menu->actions())
            if (item->objectName() == control.name && item->text() == control.text) {
                item->trigger();
                menu->close();
                return true;
            }
        menu->close();
    }
    return false;
}

// Takes every control the window shows, one at a time; the controls that end the session go last.
// Returns the controls whose action reached no handler.
QStringList walk(WalkedProgram& program, const QString& name, const std::function<QWidget*()>& window,
                 const QStringList& last = {}) {
    QWidget* top = window();
    if (!top)
        return {QString("%1 never showed").arg(name)};
    QList<Control> controls = controlsOf(name, top) + contextMenuItems(name, top);
    std::stable_sort(controls.begin(), controls.end(), [&last](const Control& a, const Control& b) {
        return last.indexOf(a.name) < last.indexOf(b.name);
    });
    QStringList failures;
    for (const Control& control : controls)
        if (control.dead)
            failures << QString("%1 sends to nothing").arg(control.describe());
    bool anyTaken = false;
    for (const Control& control : controls) {
        QWidget* now = window();
        if (!now || !now->isVisible())
            break;
        program.unhandled.clear();
        const bool taken =
            control.kind.startsWith("context menu") ? takeFromContextMenu(now, control) : take(now, control);
        if (!taken)
            continue;
        anyTaken = true;
        QApplication::processEvents();
        for (const QString& action : program.unhandled)
            failures << QString("%1 reaches no handler: %2").arg(control.describe(), action);
    }
    // A walk that found nothing to take proves nothing of the window.
    if (!anyTaken)
        failures << QString("%1 showed no control to take").arg(name);
    return failures;
}

void walkEveryWindow(const char* brand, bool orka, const QString& shot) {
    // The brand's machine before the application object, which reads its configuration table.
    WalkedProgram program(brand, orka);
    DialogCloser closer;
    UrlCatcher pages;
    QStringList failures;
    for (const QString& signal : program.windows->signalsWithoutReceiver())
        failures << QString("the windows' signal %1 has no receiver").arg(signal);
    MainWindow* main = program.windows->mainWindow();
    ASSERT_TRUE(main->isVisible());
    Shots::grab(*main, shot + "-main");

    program.controller->performAction(QStringLiteral("showPreferencesWindow:"));
    failures << walk(program, "preferences", [&] { return program.windows->preferencesWindow(); });
    if (program.windows->preferencesWindow())
        program.windows->preferencesWindow()->close();

    program.controller->manageSchedules();
    failures << walk(program, "scheduler", [&] { return program.wiring->schedulerWindow(); });
    if (program.wiring->schedulerWindow())
        program.wiring->schedulerWindow()->close();

    failures << walk(program, "main window", [&] { return program.windows->mainWindow(); },
                     {"onDisconnect:", "terminate:"});

    // Back at the login window, as the walk's Disconnect left it.
    // The jobs the walk started (a recalculation, a listing) end first: a Disconnect while one runs
    // asks the user, and the walk's dialog closer says no.
    EXPECT_TRUE(EventWait::until([&] { return !program.controller->isJobsInProgress(); }, 60000));
    program.controller->onDisconnect();
    EXPECT_TRUE(EventWait::until([&] {
        const QWidget* login = program.windows->loginWindow();
        return login && login->isVisible();
    }));
    failures << walk(program, "login window", [&] { return program.windows->loginWindow(); },
                     {"Cancel", "Login"});
    EXPECT_TRUE(failures.isEmpty()) << failures.join("\n").toStdString();
}

// Each brand has its own configuration table, which a program reads once: one brand a test.
TEST(ControlWalk, BrandAClassic) {
    walkEveryWindow("norvane", false, "walk-brand-a-classic");
}

TEST(ControlWalk, BrandAOrka) {
    walkEveryWindow("norvane", true, "walk-brand-a-orka");
}

TEST(ControlWalk, BrandBClassic) {
    walkEveryWindow("tessary", false, "walk-brand-b-classic");
}

TEST(ControlWalk, BrandBOrka) {
    walkEveryWindow("tessary", true, "walk-brand-b-orka");
}

} // namespace

#include "ControlWalkTest.moc"
