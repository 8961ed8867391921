#pragma once

#include <QString>
#include <QTemporaryDir>

// A temporary machine for one test: NORVANE_ROOT points at a fresh folder, NORVANE_RESOURCES
// at a copy of one brand's configuration tables (the agent's two included) inside it (so a test may damage
// them), and NORVANE_BIN at the root's bin folder. Everything a test does stays inside.
class TempRoot {
public:
    explicit TempRoot(const QString& brand = "norvane");
    ~TempRoot();

    // Makes the environment name this root again, after another root of the same test took it:
    // the paths the programs and the test look up are this root's from then on.
    void enter() const;

    // A path inside the root.
    QString path(const QString& relative = QString()) const;
    QString resourcesFolder() const;
    QString localizableTablePath() const;
    // The web-management agent's own path and URL table.
    QString webManagementTablePath() const;

private:
    QTemporaryDir mDir;
};
