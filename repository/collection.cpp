/*
 * Holds the catalog documents, archives and download faults of a repository and answers queries
 * over them. A query's raw text goes through parseCatalogQuery to search, which tests the
 * documents with documentMatches and keeps the hits. Whatever changes the documents must also
 * clear m_hits, or search would return old results. An archive set in memory comes before a file
 * of the same id, for its bytes and its time alike. Nothing here locks, and search writes mutable
 * members although it is const.
 */
#include "repository/collection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

struct FaultNameEntry
{
    DownloadFault fault;
    const char *name;
};

// The names that faults.json may use. A new DownloadFault needs a row here, or faultFromName
// cannot produce it.
const FaultNameEntry kFaultNames[] = {
    {DownloadFault::None, "none"},
    {DownloadFault::ServerError, "500"},
    {DownloadFault::NotFound, "404"},
    {DownloadFault::NotZip, "not-zip"},
    {DownloadFault::CutZip, "cut"},
    {DownloadFault::Reset, "reset"},
    {DownloadFault::Slow, "slow"},
    {DownloadFault::Stall, "stall"},
    {DownloadFault::Empty, "empty"},
    {DownloadFault::Chunked, "chunked"},
    {DownloadFault::Drip, "drip"},
    {DownloadFault::EndlessHeaders, "endless-headers"},
    {DownloadFault::ManyHeaders, "many-headers"},
    {DownloadFault::HugeHeaders, "huge-headers"},
    {DownloadFault::Redirect, "redirect"},
    {DownloadFault::RedirectScheme, "redirect-scheme"},
    {DownloadFault::RedirectFile, "redirect-file"},
};

struct CatalogFaultNameEntry
{
    CatalogFault fault;
    const char *name;
};

// A table of its own, as "500" and "drip" stand for values of another enum here than in
// kFaultNames.
const CatalogFaultNameEntry kCatalogFaultNames[] = {
    {CatalogFault::None, "none"},        {CatalogFault::StuckPage, "stuck"}, {CatalogFault::EndlessPages, "endless"},
    {CatalogFault::NotJson, "not-json"}, {CatalogFault::ServerError, "500"}, {CatalogFault::Drip, "drip"},
};

// The error pointer may be null. A failed open leaves doc as it was; a parse error leaves it a
// null document.
bool readJson(const QString &path, QJsonDocument &doc, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot open %1: %2").arg(path, f.errorString());
        return false;
    }
    QJsonParseError parse;
    doc = QJsonDocument::fromJson(f.readAll(), &parse);
    if (parse.error != QJsonParseError::NoError) {
        if (error)
            *error = QStringLiteral("%1 is no JSON document: %2 at offset %3")
                         .arg(path, parse.errorString())
                         .arg(parse.offset);
        return false;
    }
    return true;
}

// Strings of the document's array `key`.
QStringList stringsOf(const QJsonObject &document, const QString &key)
{
    // A missing key, or a value that is no array, reads as an empty array, so such a document just
    // has no strings here. An element that is no string becomes an empty one.
    QStringList out;
    for (const QJsonValue &v : document.value(key).toArray())
        out << v.toString();
    return out;
}

// A phrase may match inside a word: "cu" is found in "Cu foil" and also in "calculus".
bool phraseMatches(const QJsonObject &document, const QString &phrase)
{
    QStringList fields = stringsOf(document, QStringLiteral("keyword_tesim"));
    fields += stringsOf(document, QStringLiteral("specimen_set_tesim"));
    fields << document.value(QStringLiteral("id")).toString();
    for (const QString &f : fields) {
        if (f.contains(phrase, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// The most queries whose hits are kept.
constexpr int kKeptQueries = 16;

// Names a query for the kept hits: its phrases and how they combine.
QString queryKey(const CatalogQuery &query)
{
    // The sign in front keeps "all" and "any" queries over the same phrases apart. The zero
    // character marks where phrases end, so the phrase "a b" and the two phrases "a" and "b" get
    // different keys.
    return QString(query.allRequired ? QLatin1Char('+') : QLatin1Char(' ')) + query.phrases.join(QChar(0));
}

void addPhrase(QStringList &phrases, const QString &text)
{
    // Neighbouring separators and quotes leave empty words. They must be dropped: each string
    // contains the empty one, so such a phrase would match every document.
    const QString p = text.trimmed();
    if (!p.isEmpty())
        phrases << p;
}

} // namespace

bool faultFromName(const QString &name, DownloadFault &fault)
{
    for (const FaultNameEntry &e : kFaultNames) {
        if (name == QLatin1String(e.name)) {
            fault = e.fault;
            return true;
        }
    }
    return false;
}

bool catalogFaultFromName(const QString &name, CatalogFault &fault)
{
    for (const CatalogFaultNameEntry &e : kCatalogFaultNames) {
        if (name == QLatin1String(e.name)) {
            fault = e.fault;
            return true;
        }
    }
    return false;
}

// Example: Cu+%22foil+A%22%2BFe decodes to Cu "foil A"+Fe and gives the phrases Cu, foil A and Fe,
// with allRequired set.
CatalogQuery parseCatalogQuery(const QByteArray &rawValue)
{
    QByteArray spaced = rawValue;
    // Must come before the decoding, so that only a %2B is still a plus afterwards.
    spaced.replace('+', ' ');
    const QString text = QString::fromUtf8(QByteArray::fromPercentEncoding(spaced));

    CatalogQuery query;
    QString word;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('"')) {
            addPhrase(query.phrases, word);
            word.clear();
            const qsizetype close = text.indexOf(QLatin1Char('"'), i + 1);
            // A quote that is never closed runs to the end of the text.
            const qsizetype end = close < 0 ? text.size() : close;
            // Taken over whole: a plus or a space between quotes belongs to the phrase and does
            // not set allRequired.
            addPhrase(query.phrases, text.mid(i + 1, end - i - 1));
            // The loop's increment then steps past the closing quote, or ends the loop when there
            // was none.
            i = end;
        } else if (c == QLatin1Char('+') || c.isSpace()) {
            // One plus outside quotes is enough to require all phrases, also those parted only by
            // spaces.
            if (c == QLatin1Char('+'))
                query.allRequired = true;
            addPhrase(query.phrases, word);
            word.clear();
        } else {
            word += c;
        }
    }
    // The last word has no separator behind it to add it.
    addPhrase(query.phrases, word);
    return query;
}

bool documentMatches(const QJsonObject &document, const CatalogQuery &query)
{
    // Without phrases the loop below would not run, and an "any" query would end as no match.
    if (query.phrases.isEmpty())
        return true;
    for (const QString &p : query.phrases) {
        const bool hit = phraseMatches(document, p);
        if (query.allRequired && !hit)
            return false;
        if (!query.allRequired && hit)
            return true;
    }
    // Reached when no phrase decided early: all of them hit if all were required, none did
    // otherwise.
    return query.allRequired;
}

namespace {

// Cuts the fraction, as HTTP dates carry whole seconds: 12:00:00.700 becomes 12:00:00 UTC.
QDateTime toSecond(const QDateTime &time)
{
    return QDateTime::fromSecsSinceEpoch(time.toSecsSinceEpoch(), QTimeZone::utc());
}

} // namespace

void RepositoryCollection::addDocument(const QJsonObject &document)
{
    m_documents.append(document);
    m_hits.clear();
    m_catalogModified = toSecond(QDateTime::currentDateTimeUtc());
}

void RepositoryCollection::setArchive(const QString &id, const QByteArray &zip)
{
    m_archives.insert(id, zip);
    m_archiveModified.insert(id, toSecond(QDateTime::currentDateTimeUtc()));
}

QDateTime RepositoryCollection::archiveModified(const QString &id) const
{
    const auto memory = m_archiveModified.constFind(id);
    if (memory != m_archiveModified.constEnd())
        return memory.value();
    const auto file = m_archiveFiles.constFind(id);
    // An id without an archive gets the catalog's time, which is an invalid QDateTime as long as
    // no document was added and no folder loaded.
    if (file == m_archiveFiles.constEnd())
        return m_catalogModified;
    // Asked of the disk on each call, so a file rewritten after loading shows its new time, just
    // as archive() reads its new bytes.
    return toSecond(QFileInfo(file.value()).lastModified());
}

void RepositoryCollection::setFault(const QString &id, DownloadFault fault)
{
    m_faults.insert(id, fault);
}

bool RepositoryCollection::loadFolder(const QString &dir, QString *error)
{
    const QDir root(dir);
    QJsonDocument catalog;
    if (!readJson(root.filePath(QStringLiteral("catalog.json")), catalog, error))
        return false;
    if (!catalog.isArray()) {
        if (error)
            *error =
                QStringLiteral("%1 holds no array of documents").arg(root.filePath(QStringLiteral("catalog.json")));
        return false;
    }
    QList<QJsonObject> documents;
    for (const QJsonValue &v : catalog.array()) {
        if (!v.isObject()) {
            if (error)
                *error = QStringLiteral("catalog.json: every document must be an object");
            return false;
        }
        documents << v.toObject();
    }

    QHash<QString, DownloadFault> faults;
    const QString faultsPath = root.filePath(QStringLiteral("faults.json"));
    // The file may be missing, but one that is there and cannot be read or parsed fails the whole
    // load.
    if (QFileInfo::exists(faultsPath)) {
        QJsonDocument doc;
        if (!readJson(faultsPath, doc, error))
            return false;
        const QJsonObject map = doc.object();
        for (auto it = map.begin(); it != map.end(); ++it) {
            DownloadFault f;
            // A value that is no string reads as an empty name and is refused: "500" in quotes is
            // a fault, the bare number 500 is not.
            if (!faultFromName(it.value().toString(), f)) {
                if (error)
                    *error = QStringLiteral("faults.json: unknown fault \"%1\" for id \"%2\"")
                                 .arg(it.value().toString(), it.key());
                return false;
            }
            faults.insert(it.key(), f);
        }
    }

    // Only plain files directly in works/ are served; links are not followed.
    QHash<QString, QString> files;
    const QDir works(root.filePath(QStringLiteral("works")));
    // A missing works folder lists nothing, so the load goes on without archives.
    const QFileInfoList entries =
        works.entryInfoList({QStringLiteral("*.zip")}, QDir::Files | QDir::NoSymLinks | QDir::Hidden);
    for (const QFileInfo &fi : entries) {
        const QString name = fi.fileName();
        // Cuts the ending by its length, since QDir's name filters ignore case: W1.zip and W1.ZIP
        // both give the id W1.
        files.insert(name.left(name.size() - 4), fi.absoluteFilePath());
    }

    // Members change only from here on, after the last step that can fail. A new check belongs
    // above this line, or a failed load would leave half a folder behind.
    m_documents += documents;
    m_hits.clear();
    m_catalogModified = toSecond(QFileInfo(root.filePath(QStringLiteral("catalog.json"))).lastModified());
    // For an id already known, the fault or file loaded last replaces the earlier one.
    for (auto it = faults.begin(); it != faults.end(); ++it)
        m_faults.insert(it.key(), it.value());
    for (auto it = files.begin(); it != files.end(); ++it)
        m_archiveFiles.insert(it.key(), it.value());
    return true;
}

QList<QJsonObject> RepositoryCollection::search(const CatalogQuery &query) const
{
    const QString key = queryKey(query);
    const auto kept = m_hits.constFind(key);
    if (kept != m_hits.constEnd())
        return kept.value();
    QList<QJsonObject> hits;
    for (const QJsonObject &d : m_documents) {
        if (documentMatches(d, query))
            hits << d;
    }
    // Counts only real passes over the documents; a query answered from m_hits has returned above.
    ++m_matchRuns;
    // All kept hits go at once: with 16 queries kept, a 17th empties the table and is then its
    // only entry.
    if (m_hits.size() >= kKeptQueries)
        m_hits.clear();
    m_hits.insert(key, hits);
    return hits;
}

bool RepositoryCollection::archive(const QString &id, QByteArray &zip) const
{
    const auto memory = m_archives.constFind(id);
    if (memory != m_archives.constEnd()) {
        zip = memory.value();
        return true;
    }
    const auto file = m_archiveFiles.constFind(id);
    if (file == m_archiveFiles.constEnd())
        return false;
    QFile f(file.value());
    // A file listed by loadFolder may be gone by now. That gives false, as an unknown id does, and
    // zip stays untouched.
    if (!f.open(QIODevice::ReadOnly))
        return false;
    zip = f.readAll();
    return true;
}
