/*
 * Runs one fit at a time on a single worker thread and hands its outcome back to the thread the
 * job lives on. start() copies the inputs into a Run, which the queued task and m_current share,
 * so letting go of m_current never frees data the worker still reads. The worker touches no member
 * of the job: it posts queued calls that carry the run's number, and post() and postProgress()
 * compare that number with m_run before they emit.
 */
#include "spectrum/fitjob.h"

#include <QElapsedTimer>
#include <QMetaObject>

#include <vector>

// The inputs of one run, owned by the worker (and by the job, to stop it).
struct FitJob::Run
{
    int number = 0;
    XafsSpectrum sample;
    std::vector<XafsSpectrum> library;
    double edgeEnergy = 0.0;
    LcfSettings settings;
    std::atomic<bool> cancel{false};
};

FitJob::FitJob(QObject *parent) : QObject(parent)
{
    // With one thread a new run queues behind the one just told to stop, so two fits never compute
    // at once.
    m_pool.setMaxThreadCount(1);
}

FitJob::~FitJob()
{
    stop();
    // The task posts to this object, so it must have ended before the object goes.
    m_pool.waitForDone();
}

int FitJob::start(const XafsSpectrum &sample, const QList<const XafsSpectrum *> &library, double edgeEnergy,
                  const LcfSettings &settings)
{
    stop();
    const int number = ++m_run;
    m_running = true;
    emit started(number);

    const qsizetype combinations = lcfCombinationCount(library.size(), settings.maxComponents);
    if (combinations > kLcfMaxCombinations) {
        // Refused on the count alone: nothing copied, nothing queued on the worker.
        m_current.reset();
        // Delivered through the same queued post() as a real fit, so the caller holds the returned
        // number before finished() arrives, and isRunning() stays true until then.
        FitJobResult refused;
        refused.result.status = LcfResult::TooManyCombinations;
        refused.result.combinations = combinations;
        QMetaObject::invokeMethod(
            this, [this, number, refused] { post(number, refused); }, Qt::QueuedConnection);
        return number;
    }

    auto run = std::make_shared<Run>();
    run->number = number;
    run->sample = sample;
    run->library.reserve(size_t(library.size()));
    for (const XafsSpectrum *s : library)
        run->library.push_back(*s);
    run->edgeEnergy = edgeEnergy;
    run->settings = settings;
    m_current = run;

    m_pool.start([this, run] {
        // These addresses stay valid because the library vector is not resized after start() and
        // the task holds its own reference to the Run.
        QList<XafsSpectrum *> pointers;
        pointers.reserve(qsizetype(run->library.size()));
        for (XafsSpectrum &s : run->library)
            pointers.append(&s);

        QElapsedTimer sinceReport;
        sinceReport.start();
        bool reported = false;
        LcfControl control;
        control.cancel = &run->cancel;
        control.progress = [&](qsizetype done, qsizetype total) {
            // The first call and the last one (done equal to total) pass at any time. Others need
            // 50 ms since the last report: after one at 120 ms, a call at 150 ms is dropped and
            // one at 171 ms is sent.
            if (done < total && reported && sinceReport.elapsed() < kProgressEveryMs)
                return;
            reported = true;
            sinceReport.restart();
            QMetaObject::invokeMethod(
                this, [this, number = run->number, done, total] { postProgress(number, done, total); },
                Qt::QueuedConnection);
        };

        FitJobResult out;
        out.result = fitLibrary(run->sample, pointers, run->edgeEnergy, run->settings, control);
        if (out.result.status == LcfResult::Fitted && !out.result.fits.isEmpty())
            out.curves = lcfCurves(run->sample, pointers, out.result.fits.first());
        QMetaObject::invokeMethod(
            this, [this, number = run->number, out = std::move(out)] { post(number, out); },
            Qt::QueuedConnection);
    });
    return number;
}

void FitJob::stop()
{
    if (m_current)
        m_current->cancel.store(true, std::memory_order_relaxed);
}

void FitJob::post(int run, const FitJobResult &result)
{
    if (run != m_run)
        return; // superseded by a newer run
    // Cleared before the signal, so a slot on finished() sees the job idle and may start the next
    // run.
    m_running = false;
    m_current.reset();
    emit finished(run, result);
}

void FitJob::postProgress(int run, qsizetype done, qsizetype total)
{
    if (run == m_run && m_running)
        emit progress(run, done, total);
}
