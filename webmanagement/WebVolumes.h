#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The machine as the web site sees it: each mounted volume under a name, the start-up volume
// under the configured boot-volume name, every other one under its folder's last component, and
// a local item as the volume's name followed by the path inside the volume ("Computer/home/a",
// "USB/photos"). The handlers turn the site's paths into local ones here and back.
//
// A path from the site never leaves its volume: a "." or ".." component is refused, and so is a
// name that no mounted volume carries. When two volumes carry one name, the name means the first
// of them, both ways, so that a path sent to the site comes back to the same item.
class WebVolumes {
public:
    struct Volume {
        QString name;
        QString root; // the volume's folder on this machine
    };
    struct Location {
        Volume volume;
        QString path; // the local path
    };

    // The volumes mounted now, the start-up volume first.
    static WebVolumes mounted();
    explicit WebVolumes(QList<Volume> volumes);

    // The configured name of the start-up volume; a name that holds "/" cannot be one component
    // of a path and gives the default.
    static QString bootVolumeName();

    // The names the site may use, each once, sorted, so that the site's pages stay stable.
    QStringList names() const;
    // The local item of a path from the site (after its escapes are undone).
    std::optional<Location> localPath(const QString& webPath) const;
    // The site's path of a local absolute path; none when no volume holds it under a name that
    // leads back to it.
    std::optional<QString> WebServerPath(const QString& localPath) const;

    // The components of a path from the site, empty ones dropped; none when one is "." or ".."
    // or the path holds NUL.
    static std::optional<QStringList> componentsOf(const QString& webPath);

private:
    const Volume* firstNamed(const QString& name) const;

    QList<Volume> mVolumes;
};
