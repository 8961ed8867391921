// From the request to the rows: one listing of the account's top folder of NV_BENCH_ROWS entries
// (default 100,000, one in a hundred a folder) from the account service's stand-in over HTTPS,
// through the listing job (the request, the parse and the rows on its worker, every name checked,
// the rows handed back to the window's thread) into the remote outline's model as a whole new
// root, as the controller hands them over, next to one plain QNetworkAccessManager POST of the same request
// answered by the same reply, in the same run. Best of NV_BENCH_ROUNDS rounds (default 5) each,
// with each side's median and worst round, as a machine with other work spreads them.
//
// The plain POST leaves the reply unread. The least the same work costs is the floor: that POST
// with its reply read as it arrives, as ours reads it, each run of whole records decoded and cut
// into name, size, date and kind on this thread while the next bytes come, with no check, no table
// of what the listing taught and no row. What the floor spends over the plain POST is what cutting
// the records adds when it overlaps the transfer: a goal against the POST tighter than the floor
// allows cannot be met by any reader, and the program says so.
//
// Then the window thread's longest wait while a 10 MB reply is listed: the largest gap between
// the ticks of a 10 ms timer from the request to the rows.
#include "BenchSetting.h"
#include "BenchTree.h"
#include "RatioLine.h"
#include "RemoteListingJob.h"
#include "RemoteTreeModel.h"
#include "RoundTimes.h"
#include "StandinWorld.h"
#include "Stopwatch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

const QString kUser = QStringLiteral("ann");
const QString kPassword = QStringLiteral("p&+#%w");
constexpr int kWaitMs = 600000;
// Ours against the plain POST.
constexpr double kGoal = 1.5;

QByteArray listingReply(int rows) {
    QByteArray reply;
    for (int row = 0; row < rows; ++row) {
        const bool folder = row % 100 == 0;
        const QByteArray name =
            folder ? "Folder " + QByteArray::number(row) : "Document " + QByteArray::number(row) + ".odt";
        reply += "//" + name + "|" + QByteArray::number(row % 977 * 1024 + 1) + "|2026-12-" +
                 QByteArray::number(row % 28 + 1) + " 10:00:00|" + (folder ? "40755" : "100644") + "||";
    }
    return reply;
}

// The floor's cut: the bytes up to the last whole record decoded and cut into records at each
// arrival, the rest kept for the next.
class RecordCutter {
public:
    void add(const QByteArray& bytes) {
        mPending += bytes;
        const qsizetype end = mPending.lastIndexOf("||");
        if (end < 0)
            return;
        cut(QString::fromUtf8(mPending.first(end)));
        mPending.remove(0, end + 2);
    }
    // The records cut.
    qsizetype finish() {
        cut(QString::fromUtf8(mPending));
        mPending.clear();
        return qsizetype(mRecords.size());
    }

private:
    struct Record {
        QString name;
        QString size;
        QString date;
        bool folder = false;
    };

    void cut(const QString& text) {
        const QStringView all(text);
        for (qsizetype start = 0; start < all.size();) {
            qsizetype end = all.indexOf(u"||", start);
            if (end < 0)
                end = all.size();
            QStringView record = all.sliced(start, end - start);
            start = end + 2;
            if (record.startsWith(u"//"))
                record = record.sliced(2);
            std::array<QStringView, 4> fields;
            for (QStringView& field : fields) {
                const qsizetype bar = record.indexOf(u'|');
                field = bar < 0 ? record : record.first(bar);
                record = bar < 0 ? QStringView() : record.sliced(bar + 1);
            }
            if (!fields[0].isEmpty())
                mRecords.push_back({fields[0].toString(), fields[1].toString(), fields[2].toString(),
                                    fields[3].startsWith(u'4')});
        }
    }

    QByteArray mPending;
    std::vector<Record> mRecords;
};

class Scene {
public:
    Scene() {
        mAccount.quotaServer = QString("127.0.0.1:%1").arg(mWorld.httpsPort());
        mAccount.accountUser = kUser;
        mAccount.storageUser = kUser;
        mAccount.storagePassword = kPassword;
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setCaCertificates(QSslCertificate::fromPath(mWorld.caFile()));
        mTls = tls;
    }

    bool started() const { return mWorld.started(); }
    // Of the last round of ours: the rows taken by the model in the window's thread.
    double rowsSeconds() const { return mRowsSeconds; }

    // The stand-in answers the next listing with these bytes.
    void stage(const QByteArray& reply) {
        if (mStaged.isEmpty() || QFile(mStaged).size() != reply.size())
            mStaged = mWorld.makeFile(QStringLiteral("staged-%1.bin").arg(reply.size()), reply);
        QVariantMap entry = mWorld.classicAccount(kPassword);
        entry.insert(QStringLiteral("nextListingReplyFile"), mStaged);
        mWorld.putAccount(kUser, entry);
    }

    // The model's rows go, so that a round does not time the last one's.
    void clear() { mModel.setRootListing({}); }

    // The rows of the listing in the model; 0 when the listing failed.
    int oursRound() {
        RemoteListingJob job(mAccount, QStringLiteral("/"));
        QSignalSpy finished(&job, &RemoteListingJob::finished);
        job.start();
        if (!finished.wait(kWaitMs))
            return 0;
        const auto result = finished.first().at(0).value<RemoteListingJob::Result>();
        const Stopwatch rows;
        mModel.setRootRows(result.rows);
        mRowsSeconds = rows.seconds();
        return mModel.rowCount();
    }

    // The plain POST's reply; empty when it failed.
    QByteArray plainRound() {
        // A new manager each time, as each listing makes its own connection.
        QNetworkAccessManager network;
        const std::unique_ptr<QNetworkReply> reply = post(network);
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        return finished.wait(kWaitMs) ? reply->readAll() : QByteArray();
    }

    // The records the floor cut out of the POST's reply while it arrived; -1 when it failed.
    qsizetype floorRound() {
        QNetworkAccessManager network;
        const std::unique_ptr<QNetworkReply> reply = post(network);
        RecordCutter cutter;
        QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(),
                         [&] { cutter.add(reply->readAll()); });
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        if (!finished.wait(kWaitMs) || reply->error() != QNetworkReply::NoError)
            return -1;
        cutter.add(reply->readAll());
        return cutter.finish();
    }

private:
    // The plain POST of the listing's own request.
    std::unique_ptr<QNetworkReply> post(QNetworkAccessManager& network) const {
        const SynchronousWrapper::Request request =
            RemoteListingJob::listingRequest(mAccount, QStringLiteral("/"));
        QNetworkRequest plain(request.url);
        for (const auto& [name, value] : request.headers)
            plain.setRawHeader(name, value);
        plain.setSslConfiguration(mTls);
        return std::unique_ptr<QNetworkReply>(network.post(plain, request.body));
    }

    StandinWorld mWorld;
    RemoteAccount mAccount;
    QSslConfiguration mTls;
    QString mStaged;
    double mRowsSeconds = 0;
    RemoteTreeModel mModel;
};

// The largest gap between a 10 ms timer's ticks on this thread while the work runs, in ms.
double longestWait(const std::function<void()>& work) {
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    QTimer ticks;
    ticks.setInterval(10);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    clock.start();
    ticks.start();
    work();
    longest = std::max(longest, clock.elapsed() - last);
    return double(longest);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const int rows = BenchSetting::intOr("NV_BENCH_ROWS", 100000);
    const int rounds = BenchTree::rounds();
    Scene scene;
    if (!scene.started()) {
        RatioLine::printMissingSide("bench_remote_listing");
        return 1;
    }
    const QByteArray reply = listingReply(rows);
    RoundTimes ours;
    RoundTimes plain;
    RoundTimes floor;
    RoundTimes rowsMade;
    int shown = 0;
    qsizetype received = 0;
    qsizetype cut = 0;
    for (int round = 0; round < rounds; ++round) {
        scene.clear();
        scene.stage(reply);
        const Stopwatch listing;
        shown = scene.oursRound();
        if (shown == rows) {
            ours.add(listing.seconds());
            rowsMade.add(scene.rowsSeconds());
        }
        scene.stage(reply);
        const Stopwatch post;
        received = scene.plainRound().size();
        if (received == reply.size())
            plain.add(post.seconds());
        scene.stage(reply);
        const Stopwatch least;
        cut = scene.floorRound();
        if (cut == rows)
            floor.add(least.seconds());
    }
    if (!ours.known() || !plain.known() || !floor.known()) {
        std::fprintf(stderr, "bench_remote_listing: %d of %d rows, %lld of %lld bytes, %lld records cut\n",
                     shown, rows, qlonglong(received), qlonglong(reply.size()), qlonglong(cut));
        RatioLine::printMissingSide("bench_remote_listing");
        return 1;
    }
    const auto spread = [](const char* side, const RoundTimes& times) {
        std::printf("  %-47s %.1f ms (median %.1f, worst %.1f)\n", side, times.best() * 1000,
                    times.median() * 1000, times.worst() * 1000);
    };
    std::printf("\nremote_listing: %d entries of the account's top, %.1f MB; best of %d rounds\n", rows,
                double(reply.size()) / 1048576, rounds);
    spread("ours (request to rows in the outline's model):", ours);
    std::printf("    of which the rows taken in the window's thread: %.1f ms\n", rowsMade.best() * 1000);
    spread("one plain QNetworkAccessManager POST:", plain);
    spread("the floor (the POST, its records cut as they come):", floor);
    RatioLine("the plain POST").ratio(ours.best(), plain.best(), "elapsed").goal(kGoal).print();
    RatioLine("the floor").ratio(ours.best(), floor.best(), "elapsed").print();
    const double floorOverPost = floor.best() / plain.best();
    std::printf("  the floor against the plain POST: %.2f, %s\n", floorOverPost,
                floorOverPost <= kGoal ? "under the goal: the goal can be met"
                                       : "over the goal: no reader of this reply could meet it");

    const QByteArray garbage = QByteArray(10 * 1024 * 1024, 'g') + "||" + listingReply(1);
    scene.clear();
    scene.stage(garbage);
    const double waited = longestWait([&] { scene.oursRound(); });
    std::printf("  the window thread's longest wait while a 10 MB reply is listed: %.0f ms (goal: at or "
                "under 100)\n",
                waited);
    return 0;
}
