// A linear-combination fit (fitLibrary) run on a worker thread, so that the
// window stays responsive while thousands of combinations are fitted.
//
// start() takes copies of the sample and the references: the works they
// came from may change, be re-read or go while the fit runs, and the fit
// sees the spectra as they were when it started. The worker reports
// progress (combinations done of the total) at most every kProgressEveryMs
// and at the end; stop() sets the flag the engine checks between
// combinations, and the run ends with the status Cancelled. Every outcome
// (fitted, refused, stopped) arrives as one finished() signal on the
// thread the job lives on, queued, never from inside start() or stop().
//
// A search with more combinations than the engine fits is refused in
// start() itself, before any spectrum is copied (the count depends only on
// the number of references and the components); its finished() signal
// follows at once, as for every other outcome.
//
// A start() while a run is under way stops that run: only the newest run
// reports, the signals of the older ones are dropped.
//
// Qt Core only; the window drives it, tests drive it without one.
#pragma once

#include "spectrum/lcf.h"

#include <QMetaType>
#include <QObject>
#include <QThreadPool>

#include <atomic>
#include <memory>

// What a run delivers: the engine's result and the curves of its chosen
// fit (empty unless the status is Fitted and a fit was ranked).
struct FitJobResult
{
    LcfResult result;
    LcfCurves curves;
};
Q_DECLARE_METATYPE(FitJobResult)

class FitJob : public QObject
{
    Q_OBJECT

public:
    // The shortest time between two progress reports, ms.
    static constexpr int kProgressEveryMs = 50;

    explicit FitJob(QObject *parent = nullptr);
    // Stops a run under way and waits for its worker (the engine stops
    // within one check of the flag).
    ~FitJob() override;

    // Starts fitting `library` to `sample` (copies of both are taken) with
    // the grid centred on `edgeEnergy`. Returns the run's number (1, 2, ...),
    // which progress() and finished() carry.
    int start(const XafsSpectrum &sample, const QList<const XafsSpectrum *> &library, double edgeEnergy,
              const LcfSettings &settings);
    // Asks the run under way to stop; its finished() then carries the
    // status Cancelled. Nothing happens when no run is under way.
    void stop();
    // True from start() until the newest run's finished() is emitted.
    bool isRunning() const { return m_running; }
    // The newest run's number, 0 before the first.
    int currentRun() const { return m_run; }

signals:
    // From inside start(): a run begins (the one before it, if any, is stopped).
    void started(int run);
    void progress(int run, qsizetype done, qsizetype total);
    void finished(int run, const FitJobResult &result);

private:
    struct Run;
    void post(int run, const FitJobResult &result);
    void postProgress(int run, qsizetype done, qsizetype total);

    QThreadPool m_pool;          // one worker: a new run waits for a stopped one to end
    std::shared_ptr<Run> m_current; // the newest run's inputs and stop flag
    int m_run = 0;
    bool m_running = false;
};
