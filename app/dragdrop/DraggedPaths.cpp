/*
 * Converts dragged paths to mime data and back, and reduces and checks lists of paths.
 * mimeDataForNodes() writes a mark, the process id and the source ahead of the paths, and
 * payloadSource() reads that header in the same order for sourceOf() and fromMimeData(), so writer
 * and reader must change together. Where the header is not accepted, the uri-list is used, each
 * entry passing from percent-encoded bytes to exact text to the line break check. The functions
 * share no state beyond the constants.
 */
#include "DraggedPaths.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QIODevice>
#include <QMimeData>
#include <QSet>
#include <QStringDecoder>
#include <QUrl>

const QString DraggedPaths::kOutlineViewPboardType = QStringLiteral("application/x-norvane-outline-nodes");
const QString DraggedPaths::kUriListType = QStringLiteral("text/uri-list");

namespace {

constexpr quint32 kPayloadMark = 0x4e56444e;

// Keeps an entry on one line once it is reported.
QString spelledOut(QString entry) {
    return entry.replace('\n', QLatin1String("\\n")).replace('\r', QLatin1String("\\r"));
}

QString withoutTrailingSlashes(QString path) {
    // The size test keeps the root: "///" ends as "/", not as an empty path.
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    return path;
}

// The bytes of a file URL's path as the file system names them; empty for anything else.
QByteArray localPathBytes(const QByteArray& line) {
    const QUrl url = QUrl::fromEncoded(line, QUrl::StrictMode);
    const bool thisMachine = url.host().isEmpty() || url.host() == QLatin1String("localhost");
    if (!url.isValid() || url.scheme() != QLatin1String("file") || !thisMachine || url.hasQuery() ||
        url.hasFragment())
        return QByteArray();
    // The fully encoded path is plain ASCII, so toLatin1() loses nothing, and the escapes become
    // the name's raw bytes before any text decoding: "%C3%A9" gives two bytes.
    const QByteArray path = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    return path.startsWith('/') ? path : QByteArray();
}

// The name as text, when its bytes are text: another encoding would name another file.
bool decodesExactly(const QByteArray& bytes, QString* text) {
    // The text is filled even when decoding fails, and the caller then reports it as the entry
    // left out.
    QStringDecoder decoder(QStringDecoder::Utf8);
    *text = decoder(bytes);
    return !decoder.hasError();
}

} // namespace

QMimeData* DraggedPaths::mimeDataForNodes(Source source, const QStringList& paths) {
    QByteArray payload;
    QDataStream out(&payload, QIODevice::WriteOnly);
    // The casts fix the width of each field to what payloadSource() reads.
    out << kPayloadMark << qint64(QCoreApplication::applicationPid()) << quint8(source) << paths;
    auto* data = new QMimeData;
    data->setData(kOutlineViewPboardType, payload);
    data->setText(paths.join('\n'));
    // The object has no parent, so it belongs to the caller.
    return data;
}

namespace {

// The private payload's source, or None when this process did not make it.
DraggedPaths::Source payloadSource(QDataStream& in) {
    quint32 mark = 0;
    qint64 process = 0;
    quint8 source = 0;
    in >> mark >> process >> source;
    const auto given = DraggedPaths::Source(source);
    // An absent private type gives empty data, so the reads fail and the status turns the payload
    // away. On success the stream stands at the paths, ready for fromMimeData().
    const bool ours = in.status() == QDataStream::Ok && mark == kPayloadMark &&
                      process == QCoreApplication::applicationPid() &&
                      (given == DraggedPaths::Source::LocalTree || given == DraggedPaths::Source::RemoteTree);
    return ours ? given : DraggedPaths::Source::None;
}

} // namespace

DraggedPaths::Source DraggedPaths::sourceOf(const QMimeData& data) {
    QDataStream in(data.data(kOutlineViewPboardType));
    const Source source = payloadSource(in);
    if (source == Source::None && data.hasFormat(kUriListType))
        return Source::FileManager;
    return source;
}

DraggedPaths::Drop DraggedPaths::fromMimeData(const QMimeData& data) {
    Drop drop;
    QDataStream in(data.data(kOutlineViewPboardType));
    drop.source = payloadSource(in);
    if (drop.source != Source::None) {
        in >> drop.paths;
        if (in.status() == QDataStream::Ok)
            return drop;
        // A path list cut short may have left some paths behind; they are cleared before the
        // uri-list is tried.
        drop = Drop();
    }
    if (data.hasFormat(kUriListType)) {
        drop.source = Source::FileManager;
        drop.paths = pathsFromUriList(data.data(kUriListType), &drop.leftOut);
    }
    return drop;
}

QStringList DraggedPaths::pathsFromUriList(const QByteArray& list, QStringList* leftOut) {
    QStringList paths;
    for (const QByteArray& raw : list.split('\n')) {
        // Lines ending in CR LF keep their CR after the split; trimming removes it.
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        QString path;
        const QByteArray bytes = localPathBytes(line);
        if (!bytes.isEmpty() && decodesExactly(bytes, &path) && !holdsLineBreakOrNul(path)) {
            paths.append(path);
            continue;
        }
        if (leftOut)
            leftOut->append(spelledOut(path.isEmpty() ? QString::fromUtf8(line) : path));
    }
    return paths;
}

// A path is dropped when one of the folders above it is among the paths: a walk up its parents,
// so ten thousand paths take ten thousand short walks, not a comparison of every pair.
QStringList DraggedPaths::withoutNestedPaths(const QStringList& paths) {
    // Collected before the walk, so a child listed ahead of its folder is still dropped: "/a/b",
    // "/a/", "/a" give just "/a".
    QSet<QString> all;
    for (const QString& path : paths)
        all.insert(withoutTrailingSlashes(path));
    QStringList kept;
    QSet<QString> seen;
    for (const QString& given : paths) {
        const QString path = withoutTrailingSlashes(given);
        if (seen.contains(path))
            continue;
        seen.insert(path);
        bool nested = false;
        for (qsizetype slash = path.lastIndexOf('/'); slash >= 0 && !nested;
             slash = path.lastIndexOf('/', slash - 1)) {
            nested = all.contains(slash == 0 ? QStringLiteral("/") : path.left(slash));
            // A further search from -1 would start again at the path's end and never finish.
            if (slash == 0)
                break;
        }
        // The root finds itself as its own parent, so it needs this exception to be kept.
        if (!nested || path == QLatin1String("/"))
            kept.append(path);
    }
    return kept;
}

bool DraggedPaths::holdsLineBreakOrNul(const QString& path) {
    return path.contains('\n') || path.contains('\r') || path.contains(QChar(0));
}

bool DraggedPaths::isSafeRemotePath(const QString& path) {
    if (!path.startsWith('/') || holdsLineBreakOrNul(path))
        return false;
    // Whole components are compared, so a name such as "..a" passes while "/a/../b" does not.
    const QStringList components = path.split('/', Qt::SkipEmptyParts);
    return !components.contains(QLatin1String(".")) && !components.contains(QLatin1String(".."));
}
