#pragma once

#include "TempRoot.h"

#include <QDir>
#include <QFile>
#include <QStringList>

// A small disk: a/b/c and a/bc/d (namesakes by their first letters), a/e; f holding x, y, z and
// a hidden file; a mounted volume's folder v/x under media.
class Disk {
public:
    Disk() {
        for (const char* folder : {"a/b", "a/bc", "f", "media/v/x"})
            QDir().mkpath(path(folder));
        for (const char* file : {"a/b/c", "a/bc/d", "a/e", "f/x", "f/y", "f/z", "f/.hidden"}) {
            QFile out(path(file));
            out.open(QIODevice::WriteOnly);
            out.write("12345");
        }
    }
    QString path(const QString& relative = {}) const {
        return relative.isEmpty() ? mRoot.path("disk") : mRoot.path("disk/" + relative);
    }
    QStringList paths(const QStringList& relatives) const {
        QStringList all;
        for (const QString& relative : relatives)
            all << (relative == "/" ? relative : path(relative));
        return all;
    }

private:
    TempRoot mRoot;
};
