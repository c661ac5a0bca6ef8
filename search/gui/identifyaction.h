// The window's "Identify" of a local work: what `kestix-xafs identify` does,
// in the window. The main window is searched at the work's edge (its
// element and edge put into the search form, then Search); when the search
// has read every work, the works read at that edge are ranked against the
// local work by identifySample (identify/identify.h: derivative alignment,
// centred similarity), the local work gets its S, every ranked work its
// similarity, rank and shift, the best N (the Compare row's top-ranks
// number) their M, and the viewer's Fit fits them.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class SearchService;
class Viewer;
class Work;
class Works;

class IdentifyAction : public QObject
{
    Q_OBJECT

public:
    // What the window lends: its search (`startSearch(element, edge)` fills
    // the form and presses Search), the works it finds, the number of top
    // ranks to fit and the viewer that fits them.
    struct Window
    {
        std::function<void(const QString &element, const QString &edge)> startSearch;
        std::function<int()> topRanks;
        std::function<void()> fit;
    };

    IdentifyAction(SearchService &service, Works &found, Window window, QObject *parent = nullptr);

    // Identifies `sample` (a local work whose spectrum names an edge).
    void identify(Work *sample);
    // A search for an identification runs.
    bool running() const { return !m_sample.isNull(); }

signals:
    void status(const QString &text);
    void log(const QString &text);

private:
    void searchFinished();

    SearchService &m_service;
    Works &m_found;
    Window m_window;
    QPointer<Work> m_sample;
    QString m_element;
    QString m_edge;
};
