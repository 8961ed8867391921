#include "ProgressFigures.h"

#include "NorvaneProcessLib.h"
#include "TSSYNCParser.h"
#include "TSUtility.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr qint64 kSecondsPerHour = 3600;
// Estimates of more than this many whole hours are not believed and are capped.
constexpr qint64 kLongestBelievedHours = 47;
// 47 hours: the cap an estimate approaches as the run goes on.
constexpr double kEstimateCapSeconds = 169200.0;
// A run younger than this cannot know its speed well enough for a long estimate.
constexpr double kYoungRunSeconds = 20.0;
constexpr double kAverageSpeedWhenUnknown = 512000.0;

// The estimate is kept in a 32-bit counter: a larger value is held at the counter's limit
// rather than wrapping to a negative or meaningless time.
qint32 clampedSeconds(double seconds) {
    const double limited = std::clamp(std::trunc(seconds), double(std::numeric_limits<qint32>::min()),
                                      double(std::numeric_limits<qint32>::max()));
    return qint32(limited);
}

// A stand-in for the time left when the whole set was skipped or in sync, growing slowly with
// the run's age so that the estimate is large but never stuck.
qint32 estimateWithoutBytesLeft(double elapsed) {
    const double base =
        elapsed < 10000000.0 ? std::trunc(elapsed / 100.0 + 10000000.0) : std::trunc(100000.0 + elapsed);
    return clampedSeconds(base + elapsed / 30.0);
}

// What a time of this many seconds shows; a time that is over shows one second.
ProgressFigures::RemainingClock clockOf(qint64 seconds, qint32 estimate) {
    if (seconds <= 0)
        return {0, 0, 1, estimate};
    return {int(seconds / kSecondsPerHour), int(seconds % kSecondsPerHour / 60), int(seconds % 60), estimate};
}

bool isAsciiSpace(char16_t c) {
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

bool isAsciiDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

// The leading number of a text by the pattern, for what the quick reading below leaves to it: an
// exponent, or a character outside ASCII where the number could go on.
double leadingNumberByPattern(QStringView text) {
    static const QRegularExpression number(
        QStringLiteral("^\\s*[-+]?(\\d+\\.?\\d*|\\.\\d+)([eE][-+]?\\d+)?"));
    const QRegularExpressionMatch match = number.match(text);
    return match.hasMatch() ? match.capturedView(0).trimmed().toDouble() : 0.0;
}

// The leading number of a rate text, read as far as it goes; 0 when it has none. The tool's
// own rates, ASCII digits with a point, are read without the pattern.
double leadingNumber(QStringView text) {
    const auto at = [&](qsizetype index) { return index < text.size() ? text[index].unicode() : u'\0'; };
    qsizetype index = 0;
    while (isAsciiSpace(at(index)))
        ++index;
    const qsizetype start = index;
    if (at(index) == u'+' || at(index) == u'-')
        ++index;
    qsizetype digits = 0;
    for (; isAsciiDigit(at(index)); ++index)
        ++digits;
    if (at(index) == u'.') {
        ++index;
        for (; isAsciiDigit(at(index)); ++index)
            ++digits;
    }
    const char16_t stop = at(index);
    if (stop > 0x7f || stop == u'e' || stop == u'E')
        return leadingNumberByPattern(text);
    return digits == 0 ? 0.0 : TSSYNCParser::NumberOf(text.sliced(start, index - start));
}

// Bytes per unit of a rate ending; 0 for an ending the tool does not print.
double unitScale(QStringView rate) {
    if (rate.endsWith(QLatin1String("kB/s")))
        return 1024.0;
    if (rate.endsWith(QLatin1String("MB/s")))
        return 1024.0 * 1024.0;
    if (rate.endsWith(QLatin1String("GB/s")))
        return 1024.0 * 1024.0 * 1024.0;
    return 0.0;
}

// The speed a rate text stands for; none for a unit the tool does not print.
std::optional<double> sampleSpeed(QStringView sample) {
    const double scale = unitScale(sample);
    if (scale <= 0)
        return std::nullopt;
    return leadingNumber(sample.first(sample.size() - 4)) * scale;
}

// Sums the samples' speeds in their order. A sample in a unit the tool does not print counts as
// the sample before it did, so one odd text neither drops the average nor inflates it.
class SpeedSum {
public:
    void add(const std::optional<double>& speed) {
        if (speed)
            mLast = *speed;
        mSum += mLast;
    }
    double average() const {
        return (mSum == 0 ? kAverageSpeedWhenUnknown : mSum) / double(ProgressFigures::kSpeedSampleSlots);
    }

private:
    double mSum = 0;
    double mLast = 0;
};

} // namespace

ProgressFigures::EngineCounters ProgressFigures::EngineCounters::of(const NorvaneProcessLib* engine) {
    if (!engine)
        return {};
    return {engine->cumulativeSizeForSession(), engine->cumulativeSizeTillPrevSession(),
            engine->cumalativeIncrimaentalSkipSize(),
            engine->cumulativeIncrimaentalSkipSizeTillPrevSession()};
}

ProgressFigures::ProgressFigures(const Input& input) : mInput(input) {
    mTotal = input.totalSize == 0 ? kUnknownTotal : double(input.totalSize);
    if (input.rules.totalRisesToCurrentFile && double(qint64(input.currentFileSize)) > mTotal)
        mTotal = double(qint64(input.currentFileSize));
    mDoneSize = input.engineOne.sizeForSession + input.engineTwo.sizeForSession +
                input.engineOne.sizeTillPrevSession + input.engineTwo.sizeTillPrevSession +
                input.engineOnePreviousSizeTemp;
    mPercent = float(mDoneSize / mTotal * 100.0);
    if (mPercent >= 100.0f) {
        mPercent = 100.0f;
        mDoneSize = mTotal;
        mComplete = true;
    }
}

QString ProgressFigures::progressText() const {
    return QString::asprintf("%0.2f%%", double(mPercent));
}

std::optional<QString> ProgressFigures::transferStatusText(double averageSpeed) const {
    if (mInput.totalSize == 0)
        return std::nullopt;
    return QString("%1 out of %2 (%3/s)")
        .arg(TSUtility::formatedFileSizeAsString(QVariant::fromValue(quint64(mDoneSize))),
             TSUtility::formatedFileSizeAsString(QVariant::fromValue(quint64(mTotal))),
             TSUtility::formatedFileSizeInBits(QVariant::fromValue(quint64(averageSpeed))));
}

double ProgressFigures::bytesSkipped() const {
    return mInput.engineOne.skipSize + mInput.engineTwo.skipSize + mInput.engineOne.skipSizeTillPrevSession +
           mInput.engineTwo.skipSizeTillPrevSession;
}

ProgressFigures::RemainingTime ProgressFigures::remainingTime() const {
    const RemainingClock clock = remainingClock();
    return {clock.text(), clock.estimatedTimeRequired};
}

double ProgressFigures::runSpeed() const {
    const double bytesMoved = mDoneSize - bytesSkipped() - mInput.engineOnePreviousSizeTemp;
    return std::max(bytesMoved, 0.0) / std::max(mInput.elapsedSeconds, 1.0);
}

ProgressFigures::RemainingClock ProgressFigures::remainingClock() const {
    const double elapsed = std::max(mInput.elapsedSeconds, 1.0);
    const double bytesMoved = mDoneSize - bytesSkipped() - mInput.engineOnePreviousSizeTemp;
    const double speed = bytesMoved / elapsed;
    qint32 estimate = mInput.estimatedTimeRequired;
    if (speed < 1.0)
        return clockOf(0, estimate);
    const qint64 computed = secondsStillNeeded(elapsed, bytesMoved, speed, &estimate);
    const qint64 capped = cappedSeconds(computed, elapsed, &estimate);
    if (mInput.rules.capSetsHoursOnly && capped > 0)
        return {int(capped / kSecondsPerHour), int(std::max<qint64>(computed % kSecondsPerHour / 60, 0)),
                int(std::max<qint64>(computed % 60, 0)), estimate};
    return clockOf(capped, estimate);
}

QString ProgressFigures::RemainingClock::text() const {
    return TSUtility::timeDisplayFormatHour(hours, minutes, seconds);
}

qint64 ProgressFigures::secondsStillNeeded(double elapsed, double bytesMoved, double speed,
                                           qint32* estimate) const {
    const double total = mInput.rules.remainingFromMeasuredTotal ? mTotal : double(mInput.totalSize);
    const double bytesToMove = total - bytesSkipped() - mInput.inSyncTotal;
    double bytesLeft = bytesToMove - bytesMoved;
    const bool guessed = mInput.rules.guessLeftWhileTotalUnknown ? mInput.totalSize == 0 : bytesToMove == 0;
    if (guessed) {
        *estimate = estimateWithoutBytesLeft(elapsed);
        bytesLeft = bytesMoved + *estimate;
    }
    return clampedSeconds(bytesLeft / speed);
}

qint64 ProgressFigures::cappedSeconds(qint64 seconds, double elapsed, qint32* estimate) {
    if (seconds / kSecondsPerHour <= kLongestBelievedHours)
        return seconds;
    if (elapsed < kYoungRunSeconds)
        seconds = 60;
    else if (elapsed < kEstimateCapSeconds)
        seconds = qint64(kEstimateCapSeconds) - qint64(elapsed / 100.0);
    *estimate = qint32(seconds);
    return seconds;
}

std::optional<double> ProgressFigures::takeSpeedSample(QStringList& samples, int& addCounter,
                                                       const QString& rateText) const {
    SpeedSamples ring;
    ring.texts = samples;
    for (qsizetype index = 0; index < samples.size() && index < kSpeedSampleSlots; ++index)
        ring.speeds[size_t(index)] = sampleSpeed(samples[index]);
    ring.addCounter = addCounter;
    const std::optional<double> speed = takeSpeedSample(ring, rateText);
    samples = ring.texts;
    addCounter = ring.addCounter;
    return speed;
}

// The application's window shows the average of the samples before the record's own and then
// starts the count again: its ring therefore keeps the run's first sample and its latest one,
// still divided by the ten slots.
std::optional<double> ProgressFigures::takeSpeedSample(SpeedSamples& samples, const QString& rateText) const {
    if (!mInput.rules.statusBeforeSample) {
        if (mInput.totalSize == 0)
            return std::nullopt;
        samples.store(rateText);
        return mInput.rules.speedOfRun ? runSpeed() : samples.average();
    }
    const int slot = samples.addCounter % kSpeedSampleSlots;
    std::optional<double> speed;
    if (mDoneSize > 0 && mInput.totalSize != 0)
        speed = mInput.rules.speedOfRun ? runSpeed() : samples.average();
    const int next = (speed ? 0 : samples.addCounter) + 1;
    samples.addCounter = slot;
    samples.store(rateText);
    samples.addCounter = next;
    return speed;
}

int ProgressFigures::storeSpeedSample(QStringList& samples, int& addCounter, const QString& rateText) {
    const int slot = addCounter % kSpeedSampleSlots;
    const QString rate = rateText.trimmed();
    if (slot < samples.size())
        samples[slot] = rate;
    else
        samples.append(rate);
    ++addCounter;
    return slot;
}

// As storeSpeedSample, with each slot's text kept in its own memory from one sample to the next.
int ProgressFigures::SpeedSamples::store(const QString& rateText) {
    const int slot = addCounter % kSpeedSampleSlots;
    const qsizetype index = std::min<qsizetype>(slot, texts.size());
    if (index == texts.size())
        texts.append(QString());
    TSSYNCParser::CopyValue(QStringView(rateText).trimmed(), texts[index]);
    speeds[size_t(index)] = sampleSpeed(texts[index]);
    ++addCounter;
    return slot;
}

double ProgressFigures::SpeedSamples::average() const {
    SpeedSum sum;
    for (qsizetype index = 0; index < texts.size() && index < kSpeedSampleSlots; ++index)
        sum.add(speeds[size_t(index)]);
    return sum.average();
}

double ProgressFigures::calulateAverageTransferSpeed(const QStringList& samples) {
    SpeedSum sum;
    for (const QString& sample : samples)
        sum.add(sampleSpeed(sample));
    return sum.average();
}

QString ProgressFigures::elapsedTimeText(double seconds) {
    const qint64 whole = std::max<qint64>(clampedSeconds(seconds), 0);
    return TSUtility::timeDisplayFormatHour(int(whole / kSecondsPerHour), int(whole % kSecondsPerHour / 60),
                                            int(whole % 60));
}
