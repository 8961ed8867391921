#pragma once

#include <QString>

// A pkexec stand-in that honours the polkit action as the real one does: it runs its first
// argument only when that is the path the action's "org.freedesktop.policykit.exec.path" names
// (below treeRoot, for a tree that lies below another folder) and an installed program there;
// any other path it refuses as not authorized (127), running nothing.
namespace FakePkexec {

// The action's exec.path; empty when the policy cannot be read or names none.
QString execPath(const QString& policyPath);
// Writes the stand-in at fakePath (0755); false when the policy names no path or the file could
// not be written.
bool write(const QString& fakePath, const QString& policyPath, const QString& treeRoot = QString());

} // namespace FakePkexec
