// The plain loop the download benchmarks measure against: `concurrency`
// GETs in flight, each slot on a network manager of its own, the next one
// sent as one finishes, every body read in full.
#pragma once

#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <vector>

struct PlainGets
{
    double seconds = 0.0;
    qint64 bytes = 0;    // of all bodies
    bool failed = false; // a GET ended with a network error
    int emptyBodies = 0;
};

// GETs every one of `urls` (at least one).
inline PlainGets plainGets(const QStringList &urls, int concurrency)
{
    PlainGets out;
    std::vector<std::unique_ptr<QNetworkAccessManager>> managers;
    for (int i = 0; i < concurrency; ++i)
        managers.push_back(std::make_unique<QNetworkAccessManager>());
    QEventLoop loop;
    qsizetype next = 0;
    qsizetype done = 0;
    std::function<void(QNetworkAccessManager *)> send = [&](QNetworkAccessManager *m) {
        if (next >= urls.size())
            return;
        QNetworkReply *r = m->get(QNetworkRequest(QUrl(urls.at(next++))));
        QObject::connect(r, &QNetworkReply::finished, &loop, [&, r, m]() {
            if (r->error() != QNetworkReply::NoError)
                out.failed = true;
            const qsizetype size = r->readAll().size();
            out.bytes += size;
            if (size == 0)
                ++out.emptyBodies;
            r->deleteLater();
            if (++done == urls.size())
                loop.quit();
            send(m);
        });
    };
    QElapsedTimer clock;
    clock.start();
    for (auto &m : managers)
        send(m.get());
    loop.exec();
    out.seconds = clock.nsecsElapsed() / 1e9;
    return out;
}
