/*
 * Compares one spectrum with works found by a catalog search at the same element and edge.
 * identify checks the sample and starts the search; searchFinished, run on the service's finished
 * signal, ranks the works that were read, marks them and asks the window for a fit. Between the
 * two steps m_sample holds the waiting spectrum, and while it is empty a finished signal is
 * ignored.
 */
#include "search/gui/identifyaction.h"

#include "identify/identify.h"
#include "search/searchservice.h"
#include "work/reading.h"
#include "work/work.h"

IdentifyAction::IdentifyAction(SearchService &service, Works &found, Window window, QObject *parent)
    : QObject(parent), m_service(service), m_found(found), m_window(std::move(window))
{
    connect(&m_service, &SearchService::finished, this, &IdentifyAction::searchFinished);
}

void IdentifyAction::identify(Work *sample)
{
    if (!sample || !sample->dataOk() || sample->aName().isEmpty() || sample->hole().isEmpty()) {
        emit status(tr("Identify: the spectrum names no edge to search at"));
        return;
    }
    m_sample.clear();
    m_element = sample->aName();
    m_edge = sample->hole();
    emit log(tr("Identify : %1 : searching at %2 %3").arg(sample->dataFileText(), m_element, m_edge));
    // The guarded pointer becomes null if starting the search deletes the sample, and the end of
    // the search then does nothing.
    const QPointer<Work> target = sample;
    // A new search may first clear the list, which ends the earlier
    // downloads: the identification waits for the end of its own search.
    m_window.startSearch(m_element, m_edge);
    m_sample = target;
}

void IdentifyAction::searchFinished()
{
    if (!m_sample)
        return;
    Work *sample = m_sample.data();
    // Emptied at once, so that the end of a later, unrelated search does not repeat the ranking.
    m_sample.clear();
    const QString edgeName = QStringLiteral("%1 %2").arg(m_element, m_edge);
    // The three lists run in parallel: index i means the same work in each, and the positions in
    // the result index refs.
    QList<Work *> refs;
    QList<XafsSpectrum *> spectra;
    QList<double> shiftsBefore;
    for (Work *w : m_found.works()) {
        if (w->dataOk() && QStringLiteral("%1 %2").arg(w->aName(), w->hole()) == edgeName) {
            refs << w;
            spectra << &w->spectrum();
            shiftsBefore << w->shiftEv();
        }
    }
    if (refs.isEmpty()) {
        emit status(tr("Identify: no work of %1 was read").arg(edgeName));
        return;
    }
    IdentifySettings settings;
    settings.fit = false; // the viewer's Fit fits the works ticked M
    settings.top = std::max(1, m_window.topRanks());
    settings.ranking.maxShiftEv = m_service.methods.alignMaxShiftEv;
    // Rounds the energy to six significant digits through text: 11563.72 becomes 11563.7.
    const double edgeEv = QString::number(edgeFieldEnergy(edgeName), 'g', 6).toDouble();
    const IdentifyResult r = identifySample(sample->spectrum(), spectra, edgeEv, settings);

    // The alignment moved the spectra; the works take their new shifts
    // through their setters, so that lists and viewer follow.
    for (int i = 0; i < refs.size(); ++i) {
        // The old shift goes back into both dx fields first, so that setShiftEv starts from the
        // state before the alignment. This happens before the status check, so the works take
        // their new shifts even when no ranking follows.
        const double aligned = refs.at(i)->spectrum().dx;
        refs.at(i)->spectrum().dx = shiftsBefore.at(i);
        refs.at(i)->spectrum().norm.dx = shiftsBefore.at(i);
        refs.at(i)->setShiftEv(fieldShiftEv(aligned));
    }
    // Leaving here keeps the ranks and ticks of an earlier identification, which are cleared only
    // below.
    if (r.status != IdentifyResult::Status::Identified) {
        emit status(r.status == IdentifyResult::Status::SampleOutsideWindow
                        ? tr("Identify: the spectrum has too little data in the comparison window")
                        : tr("Identify: no work of %1 could be ranked").arg(edgeName));
        return;
    }
    // Covers all found works, not just refs, so no rank remains from an identification at another
    // edge.
    for (Work *w : m_found.works()) {
        w->clearRanking();
        w->setMultiSelected(false);
    }
    sample->clearRanking();
    sample->setSingleSelected(true);
    sample->setTookPart(true);
    for (int i = 0; i < r.comparison.ranking.size(); ++i) {
        Work *w = refs.at(r.comparison.ranking.at(i).position);
        // Ranks shown count from 1, while the ranking list counts from 0.
        w->setRanking(r.comparison.ranking.at(i).angle, i + 1);
        w->setTookPart(true);
    }
    for (int position : r.fitted)
        refs.at(position)->setMultiSelected(true);
    const Work *best = refs.at(r.comparison.ranking.first().position);
    const QString summary = tr("Identify: %1 works of %2 ranked, the best %3 (%4°); the top %5 fitted")
                                .arg(r.comparison.ranking.size())
                                .arg(edgeName, best->id(), formatAngle(r.comparison.ranking.first().angle))
                                .arg(r.fitted.size());
    emit log(summary + QStringLiteral(" (%1)").arg(identifyMethodsText(settings)));
    // The status line then shows the fit's outcome.
    emit status(summary);
    m_window.fit();
}
