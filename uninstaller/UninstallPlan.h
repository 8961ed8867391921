#pragma once

#include "UninstallStep.h"

#include <QStringList>

// The ordered removal of the whole system for the user who runs the uninstaller, made from the
// configuration table before anything is done. Every path and name is a key's value; a key that
// is missing (the lookup then gives the key's own text, a relative path), empty, or whose value
// is not what the step needs (an absolute path, and for the user's own files one inside the
// user's folders; a plain program or unit name) is left out of the plan with the reason, and the
// rest of the plan stands. The bar's progress steps stay in place whatever is left out, so a
// finished run always fills the bar.
//
// The installed programs are the files the install's manifest (the receipt) lists under the
// applications folder; each is one request to the helper, which checks it against the manifest
// again. The per-user keys are filled as the daemon fills them (ConfiguredPath): the preference
// files with the home folder, the shortcut and login-check paths with the user's short name.
// Other users' files, units and processes are never named.
class UninstallPlan {
public:
    // The plan for the running user; pkexec is to start the helper at helperPath.
    static UninstallPlan build(const QString& helperPath);

    const UninstallSteps& steps() const { return mSteps; }
    // The paths the plan removes, the helper's and the user's own, in order.
    QStringList removals() const;
    // "<key>: <reason>" for each key left out, in the plan's order (each also traced).
    const QStringList& problems() const { return mProblems; }

private:
    friend class UninstallPlanBuilder;

    UninstallSteps mSteps;
    QStringList mProblems;
};
