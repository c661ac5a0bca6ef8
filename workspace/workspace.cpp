/*
 * Converts a Workspace to JSON and back, and offers the methods part on its own for the window
 * memory. Reading goes from readWorkspaceFile to readWorkspace, which checks size, syntax, format
 * and version, then passes one FieldReader through a function per section; that shared object
 * carries the first error and the notes. A missing optional field keeps the value its struct
 * starts with, an unknown one becomes a note, and a bad one refuses the whole file. The files list
 * has to be read before local, whose entries index into it. Writing mirrors this and draws on the
 * same name tables.
 */
#include "workspace/workspace.h"

#include "comLib/boundedinput.h"
#include "spectrum/fitsetup.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>

#include <cmath>
#include <limits>

// Written as the root's format field and compared exactly, case included, on reading; changing it
// would make existing files unreadable.
const char *const kWorkspaceFormat = "kestixXAFS workspace";

namespace {

// --- Names of the choices, as the file writes them ---

template<class E> struct Choice
{
    // This text is part of the file format: renaming it refuses files that carry the old name,
    // while the enum constant beside it can be renamed freely.
    const char *name;
    E value;
};

// nameOf falls back to the first row and choice() finds a row by its name, so apart from that
// first place the order of rows in these tables carries no meaning.
const Choice<WorkspaceRanking> kRankings[] = {{"fresh", WorkspaceRanking::Fresh},
                                              {"cleared", WorkspaceRanking::Cleared},
                                              {"ranked", WorkspaceRanking::Ranked},
                                              {"no-data", WorkspaceRanking::NoData}};
const Choice<ColumnRule> kColumnRules[] = {{"labels", ColumnRule::Labels}, {"first-two", ColumnRule::FirstTwo}};
// File names and constants differ here: "strict" stands for NormalisationMode::Standard and
// "fallback" for ShortScanFallback, in a work's state and in the methods alike.
const Choice<NormalisationMode> kNormalisations[] = {{"adaptive", NormalisationMode::Adaptive},
                                                     {"fallback", NormalisationMode::ShortScanFallback},
                                                     {"strict", NormalisationMode::Standard}};
const Choice<AlignMethod> kAlignments[] = {{"first-peak", AlignMethod::FirstPeak},
                                           {"derivative", AlignMethod::Derivative}};
const Choice<SimilarityMetric> kSimilarities[] = {{"angle", SimilarityMetric::Angle},
                                                  {"centred", SimilarityMetric::Pearson}};
const Choice<EdgeNaming> kNamings[] = {{"preferred", EdgeNaming::Preferred}, {"lowest", EdgeNaming::Lowest}};
const Choice<LcfErrorMethod> kErrorMethods[] = {{"correlation", LcfErrorMethod::Correlation},
                                                {"spacing", LcfErrorMethod::Spacing}};
// Settings held as bool get words in the file: sum "one" means sumToOne is true, and selectBy
// "top-ranks" means selectTopRanks is true.
const Choice<bool> kSums[] = {{"one", true}, {"free", false}};
const Choice<bool> kSelections[] = {{"top-ranks", true}, {"similarity", false}};
// The viewer holds these settings as text, not as enums, so this list and the three below serve to
// check what is read; viewerJson writes the held text as it is.
const QStringList kDisplays = {QStringLiteral("read"), QStringLiteral("normalised"), QStringLiteral("derivative"),
                               QStringLiteral("difference")};
const QStringList kColourSchemes = {QStringLiteral("states"), QStringLiteral("palette")};
const QStringList kLegendPlaces = {QStringLiteral("best"),         QStringLiteral("top-left"),
                                   QStringLiteral("top-right"),    QStringLiteral("bottom-left"),
                                   QStringLiteral("bottom-right"), QStringLiteral("outside")};
const QStringList kTickNumbers = {QStringLiteral("grouped"), QStringLiteral("plain"), QStringLiteral("locale")};

// Scans the table for the file's word; taking the array by reference lets N come from the table
// itself. EdgeNaming::Lowest gives "lowest".
template<class E, size_t N> QString nameOf(const Choice<E> (&choices)[N], E value)
{
    for (const Choice<E> &c : choices) {
        if (c.value == value)
            return QString::fromLatin1(c.name);
    }
    // A value with no row is written under the first name and would read back as that choice, so a
    // new enum constant needs its row in the table.
    return QString::fromLatin1(choices[0].name);
}

// NaN differs from itself, so plain == would make a range with a NaN bound unequal to its own
// copy. Two NaNs count as equal here; NaN and 5.0 do not.
bool sameDouble(double a, double b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

// A choice added to Methods has to be added here as well, or WorkspaceMethods::operator== will not
// notice a change to it.
bool sameMethods(const Methods &a, const Methods &b)
{
    return a.columns == b.columns && a.normalisation == b.normalisation && a.alignment == b.alignment &&
        a.similarity == b.similarity && a.naming == b.naming && a.alignMaxShiftEv == b.alignMaxShiftEv;
}

// --- Reading ---

// Reads the fields of the file's objects, each named by its place
// ("found[3].shiftEv"). The first problem is kept and every later read does
// nothing, so one reason refuses the file.
class FieldReader
{
public:
    // Doubles as the failure flag through failed(), so a reason given to fail() without a place
    // must not be empty.
    QString error;
    // Unlike error, notes pile up and do not stop the reading; readWorkspace hands them on when
    // the file is accepted.
    QStringList notes;

    bool failed() const { return !error.isEmpty(); }

    // "found[3]" and "shiftEv" give "found[3].shiftEv"; a field of the root has an empty parent
    // and stands alone, without a leading dot.
    static QString place(const QString &parent, const QString &key)
    {
        return parent.isEmpty() ? key : parent + QLatin1Char('.') + key;
    }
    // Indexes count from 0, so "found[3]" is the fourth work.
    static QString item(const QString &parent, qsizetype index)
    {
        return QStringLiteral("%1[%2]").arg(parent).arg(index);
    }

    // Returns nothing, so the void readers can write "return fail(...)"; those that return a value
    // call it and then return an empty one.
    void fail(const QString &where, const QString &reason)
    {
        // The first reason wins, because checks that run after a failure may see half-filled
        // values and would hide the real cause.
        if (!failed())
            error = where.isEmpty() ? reason : where + QStringLiteral(": ") + reason;
    }

    // Fields of `o` other than `known` are noted and left alone.
    void onlyKnown(const QJsonObject &o, const QString &where, const QStringList &known)
    {
        // There is no failed() test here; notes gathered after a failure are dropped together with
        // the rest of the reading.
        for (auto it = o.begin(); it != o.end(); ++it) {
            if (!known.contains(it.key()))
                notes << QStringLiteral("%1: a field this version does not know, ignored").arg(place(where, it.key()));
        }
    }

    // Sets the pattern of the scalar readers: out is assigned as the last step, so a missing or
    // refused field leaves the caller's value in place.
    void boolean(const QJsonObject &o, const QString &where, const QString &key, bool &out)
    {
        // An absent key gives Undefined and is skipped, but an explicit null is a value in its own
        // right and is refused as the wrong type.
        const QJsonValue v = o.value(key);
        if (failed() || v.isUndefined())
            return;
        if (!v.isBool())
            return fail(place(where, key), QStringLiteral("not true or false"));
        out = v.toBool();
    }

    // Both bounds are inclusive; left out, they admit every finite double. The lower default is
    // -max() because min() of a floating type is a tiny positive number.
    void number(const QJsonObject &o, const QString &where, const QString &key, double &out,
                double min = -std::numeric_limits<double>::max(), double max = std::numeric_limits<double>::max())
    {
        const QJsonValue v = o.value(key);
        if (failed() || v.isUndefined())
            return;
        if (!v.isDouble() || !std::isfinite(v.toDouble()))
            return fail(place(where, key), QStringLiteral("not a finite number"));
        const double d = v.toDouble();
        if (d < min || d > max)
            return fail(place(where, key), QStringLiteral("%1 is outside %2 .. %3").arg(d).arg(min).arg(max));
        out = d;
    }

    void integer(const QJsonObject &o, const QString &where, const QString &key, int &out, int min, int max)
    {
        const QJsonValue v = o.value(key);
        if (failed() || v.isUndefined())
            return;
        // JSON has a single number type, so wholeness is judged by value: 3.0 passes and 3.5 is
        // refused.
        const double d = v.toDouble(std::numeric_limits<double>::quiet_NaN());
        if (!v.isDouble() || !std::isfinite(d) || std::floor(d) != d)
            return fail(place(where, key), QStringLiteral("not a whole number"));
        // Compared as doubles before the cast, because converting a double outside int's range is
        // undefined behaviour; 1e12 stops here.
        if (d < min || d > max)
            return fail(place(where, key), QStringLiteral("%1 is outside %2 .. %3").arg(d).arg(min).arg(max));
        out = int(d);
    }

    void text(const QJsonObject &o, const QString &where, const QString &key, QString &out)
    {
        const QJsonValue v = o.value(key);
        if (failed() || v.isUndefined())
            return;
        if (!v.isString())
            return fail(place(where, key), QStringLiteral("not a text"));
        out = v.toString();
    }

    void oneOf(const QJsonObject &o, const QString &where, const QString &key, QString &out, const QStringList &names)
    {
        // Works on a copy of the current value: when the field is missing, that value is checked
        // like a given one. The starting value therefore has to be in names, or leaving the field
        // out would refuse the file.
        QString t = out;
        text(o, where, key, t);
        if (failed())
            return;
        // The match is exact, case included: "Best" is refused where "best" is listed.
        if (!names.contains(t))
            return fail(place(where, key),
                        QStringLiteral("\"%1\" is not one of %2").arg(t, names.join(QStringLiteral(", "))));
        out = t;
    }

    template<class E, size_t N>
    void choice(const QJsonObject &o, const QString &where, const QString &key, E &out, const Choice<E> (&choices)[N])
    {
        // Built in table order, so the index found in names further down is also the row in
        // choices.
        QStringList names;
        for (const Choice<E> &c : choices)
            names << QString::fromLatin1(c.name);
        // The current value travels as its name, so a missing field maps back to the same row and
        // out does not change.
        QString t = nameOf(choices, out);
        oneOf(o, where, key, t, names);
        if (failed())
            return;
        out = choices[names.indexOf(t)].value;
    }

    // The object at `key`: empty when it is missing.
    QJsonObject object(const QJsonObject &o, const QString &where, const QString &key)
    {
        // An empty result can mean a missing object, an empty one or a failure. The field readers
        // that follow then find no keys or do nothing, so defaults stay and the caller needs no
        // special case.
        const QJsonValue v = o.value(key);
        if (failed() || v.isUndefined())
            return {};
        if (!v.isObject()) {
            fail(place(where, key), QStringLiteral("not an object"));
            return {};
        }
        return v.toObject();
    }

    QJsonArray array(const QJsonObject &o, const QString &where, const QString &key, int maxItems)
    {
        const QJsonValue v = o.value(key);
        if (failed() || v.isUndefined())
            return {};
        if (!v.isArray()) {
            fail(place(where, key), QStringLiteral("not a list"));
            return {};
        }
        const QJsonArray a = v.toArray();
        // The limit applies before the items are turned into structs; a list of exactly maxItems
        // is accepted.
        if (a.size() > maxItems) {
            fail(place(where, key), QStringLiteral("%1 items, more than %2").arg(a.size()).arg(maxItems));
            return {};
        }
        return a;
    }

    // The item `index` of `a`, which must be an object.
    QJsonObject itemObject(const QJsonArray &a, const QString &where, qsizetype index)
    {
        if (failed())
            return {};
        // A null item is refused, not skipped, so positions stay those of the file. The file
        // numbers in local depend on that.
        if (!a.at(index).isObject()) {
            fail(item(where, index), QStringLiteral("not an object"));
            return {};
        }
        return a.at(index).toObject();
    }
};

void readQuery(FieldReader &r, const QJsonObject &o, WorkspaceQuery &q)
{
    const QString w = QStringLiteral("query");
    r.onlyKnown(o, w,
                {QStringLiteral("keyWord"), QStringLiteral("element"), QStringLiteral("edge"),
                 QStringLiteral("additional"), QStringLiteral("allRequired"), QStringLiteral("clearOnNewSearch"),
                 QStringLiteral("maxDownloads")});
    r.text(o, w, QStringLiteral("keyWord"), q.keyWord);
    r.text(o, w, QStringLiteral("element"), q.element);
    r.text(o, w, QStringLiteral("edge"), q.edge);
    r.text(o, w, QStringLiteral("additional"), q.additional);
    r.boolean(o, w, QStringLiteral("allRequired"), q.allRequired);
    r.boolean(o, w, QStringLiteral("clearOnNewSearch"), q.clearOnNewSearch);
    // A value outside 1 to 10 refuses the file; it is not clamped to the nearer bound.
    r.integer(o, w, QStringLiteral("maxDownloads"), q.maxDownloads, 1, 10);
}

// A work's state lies beside its own fields in one JSON object, so readState leaves the check for
// unknown keys to readFound and readLocal, which append theirs to this list. A new state field
// needs its name here as well as a place in readState, stateJson and operator==.
const QStringList kStateFields = {QStringLiteral("shiftEv"),
                                  QStringLiteral("calibrationShiftEv"),
                                  QStringLiteral("normalisationMode"),
                                  QStringLiteral("show"),
                                  QStringLiteral("multi"),
                                  QStringLiteral("single"),
                                  QStringLiteral("ranking"),
                                  QStringLiteral("similarityDeg"),
                                  QStringLiteral("rank"),
                                  QStringLiteral("rankNote"),
                                  QStringLiteral("tookPart"),
                                  QStringLiteral("fit"),
                                  QStringLiteral("normalisation"),
                                  QStringLiteral("pickedEdge")};

// Fills the part that found and local works share. w is the work's place, such as "local[2]", and
// leads the places of nested fields, as in "local[2].fit.weight".
void readState(FieldReader &r, const QJsonObject &o, const QString &w, WorkspaceWorkState &s)
{
    r.number(o, w, QStringLiteral("shiftEv"), s.shiftEv);
    r.number(o, w, QStringLiteral("calibrationShiftEv"), s.calibrationShiftEv);
    // The presence of the key is information in itself: it tells a mode set for this work from the
    // enum's starting value, and stateJson writes the mode only under this flag.
    s.hasNormalisationMode = o.contains(QStringLiteral("normalisationMode"));
    r.choice(o, w, QStringLiteral("normalisationMode"), s.normalisationMode, kNormalisations);
    r.boolean(o, w, QStringLiteral("show"), s.shown);
    r.boolean(o, w, QStringLiteral("multi"), s.multi);
    r.boolean(o, w, QStringLiteral("single"), s.single);
    r.choice(o, w, QStringLiteral("ranking"), s.ranking, kRankings);
    r.number(o, w, QStringLiteral("similarityDeg"), s.similarityDeg, 0.0, 180.0);
    // found and local may each hold kMaxWorkspaceWorks works, so a rank across both lists can
    // reach twice that.
    r.integer(o, w, QStringLiteral("rank"), s.rank, 0, kMaxWorkspaceWorks * 2);
    r.text(o, w, QStringLiteral("rankNote"), s.rankNote);
    r.boolean(o, w, QStringLiteral("tookPart"), s.tookPart);

    const QJsonObject fit = r.object(o, w, QStringLiteral("fit"));
    // An empty fit object is treated like a missing one, and s.fit stays as it was.
    if (!fit.isEmpty()) {
        const QString fw = FieldReader::place(w, QStringLiteral("fit"));
        r.onlyKnown(fit, fw,
                    {QStringLiteral("weight"), QStringLiteral("error"), QStringLiteral("component"),
                     QStringLiteral("components"), QStringLiteral("target")});
        s.fit.active = true;
        // integer() lets a missing key pass, so presence is tested separately for these two;
        // weight, error and target may be left out.
        for (const QString &key : {QStringLiteral("component"), QStringLiteral("components")}) {
            if (!fit.contains(key))
                r.fail(FieldReader::place(fw, key), QStringLiteral("missing"));
        }
        r.number(fit, fw, QStringLiteral("weight"), s.fit.weight);
        r.number(fit, fw, QStringLiteral("error"), s.fit.error, 0.0);
        r.integer(fit, fw, QStringLiteral("components"), s.fit.components, 1, 64);
        r.integer(fit, fw, QStringLiteral("component"), s.fit.component, 1, 64);
        r.text(fit, fw, QStringLiteral("target"), s.fit.target);
        // Components count from 1: 3 of 3 passes, 4 of 3 is refused. The failed() test keeps the
        // comparison to values that passed their own checks.
        if (!r.failed() && s.fit.component > s.fit.components)
            r.fail(FieldReader::place(fw, QStringLiteral("component")),
                   QStringLiteral("component %1 of %2").arg(s.fit.component).arg(s.fit.components));
    }

    const QJsonObject norm = r.object(o, w, QStringLiteral("normalisation"));
    const QString nw = FieldReader::place(w, QStringLiteral("normalisation"));
    r.onlyKnown(norm, nw,
                {QStringLiteral("e0Ev"), QStringLiteral("preFromEv"), QStringLiteral("preToEv"),
                 QStringLiteral("postFromEv"), QStringLiteral("postToEv"), QStringLiteral("edgeStep")});
    // A reference, so the reads below land in s directly.
    NormalisationParameters &p = s.normalisation;
    r.number(norm, nw, QStringLiteral("e0Ev"), p.e0Ev, 0.0);
    r.number(norm, nw, QStringLiteral("preFromEv"), p.preFromEv);
    r.number(norm, nw, QStringLiteral("preToEv"), p.preToEv);
    r.number(norm, nw, QStringLiteral("postFromEv"), p.postFromEv);
    r.number(norm, nw, QStringLiteral("postToEv"), p.postToEv);
    r.number(norm, nw, QStringLiteral("edgeStep"), p.edgeStep);
    // A bound counts as given when it is finite, and the two sides differ when exactly one is.
    // With preFromEv -150 and preToEv still NaN, the file is refused.
    if (!r.failed() && std::isfinite(p.preFromEv) != std::isfinite(p.preToEv))
        r.fail(nw, QStringLiteral("a pre-edge region needs both preFromEv and preToEv"));
    if (!r.failed() && std::isfinite(p.postFromEv) != std::isfinite(p.postToEv))
        r.fail(nw, QStringLiteral("a post-edge region needs both postFromEv and postToEv"));
    // Equal bounds are refused as well: -50 to -50 would be a region without width.
    if (!r.failed() && p.hasPre() && !(p.preFromEv < p.preToEv))
        r.fail(nw, QStringLiteral("the pre-edge region does not end above its start"));
    if (!r.failed() && p.hasPost() && !(p.postFromEv < p.postToEv))
        r.fail(nw, QStringLiteral("the post-edge region does not end above its start"));

    const QJsonObject picked = r.object(o, w, QStringLiteral("pickedEdge"));
    const QString pw = FieldReader::place(w, QStringLiteral("pickedEdge"));
    r.onlyKnown(picked, pw, {QStringLiteral("element"), QStringLiteral("edge")});
    r.integer(picked, pw, QStringLiteral("element"), s.pickedElement, 0, 118);
    // The empty name is listed because stateJson writes the pair when the element alone is set;
    // without it such a file could not be read back.
    r.oneOf(picked, pw, QStringLiteral("edge"), s.pickedEdge,
            {QString(), QStringLiteral("K"), QStringLiteral("L1"), QStringLiteral("L2"), QStringLiteral("L3")});
}

void readFound(FieldReader &r, const QJsonArray &a, QList<WorkspaceFoundWork> &found)
{
    // A copy of the shared list, so the names added next are accepted for found works alone.
    QStringList known = kStateFields;
    known << QStringLiteral("id") << QStringLiteral("document") << QStringLiteral("element") << QStringLiteral("edge");
    // The loop ends after the first bad item. That item is still appended, perhaps half read, but
    // readWorkspace discards the lists on failure.
    for (qsizetype i = 0; i < a.size() && !r.failed(); ++i) {
        const QString w = FieldReader::item(QStringLiteral("found"), i);
        const QJsonObject o = r.itemObject(a, QStringLiteral("found"), i);
        WorkspaceFoundWork f;
        r.onlyKnown(o, w, known);
        r.text(o, w, QStringLiteral("id"), f.id);
        // text() accepts a missing key, so testing for emptiness catches both a missing id and an
        // empty one.
        if (!r.failed() && f.id.isEmpty())
            r.fail(FieldReader::place(w, QStringLiteral("id")), QStringLiteral("missing or empty"));
        f.document = r.object(o, w, QStringLiteral("document"));
        const QJsonValue docId = f.document.value(QStringLiteral("id"));
        // The document may lack an id, but one that is there has to match. A numeric id is refused
        // too, because toString turns it into an empty string.
        if (!r.failed() && !docId.isUndefined() && docId.toString() != f.id)
            r.fail(FieldReader::place(w, QStringLiteral("document")),
                   QStringLiteral("its id is not the work's id %1").arg(f.id));
        r.text(o, w, QStringLiteral("element"), f.element);
        r.text(o, w, QStringLiteral("edge"), f.edge);
        readState(r, o, w, f.state);
        found << f;
    }
}

// folder is the directory that relative paths start from. The position of each entry in the result
// is the number local works refer to, so entries must not be dropped or reordered.
void readFiles(FieldReader &r, const QJsonArray &a, const QString &folder, QList<WorkspaceFile> &files)
{
    for (qsizetype i = 0; i < a.size() && !r.failed(); ++i) {
        const QString w = FieldReader::item(QStringLiteral("files"), i);
        const QJsonObject o = r.itemObject(a, QStringLiteral("files"), i);
        WorkspaceFile f;
        r.onlyKnown(o, w, {QStringLiteral("path"), QStringLiteral("data")});
        r.text(o, w, QStringLiteral("path"), f.path);
        if (!r.failed() && f.path.isEmpty())
            r.fail(FieldReader::place(w, QStringLiteral("path")), QStringLiteral("missing or empty"));
        // With folder "/data/run", "../std/a.dat" becomes "/data/std/a.dat". An empty folder
        // leaves the path as written.
        if (!r.failed() && !folder.isEmpty() && QFileInfo(f.path).isRelative())
            f.path = QDir::cleanPath(QDir(folder).absoluteFilePath(f.path));
        QString data;
        r.text(o, w, QStringLiteral("data"), data);
        // The key's presence decides, not the length of its text: an empty data field means an
        // embedded file of no bytes.
        if (!r.failed() && o.contains(QStringLiteral("data"))) {
            // Without the abort option Qt skips characters that are not base64 and would return
            // altered bytes with no error.
            const auto decoded =
                QByteArray::fromBase64Encoding(data.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded)
                r.fail(FieldReader::place(w, QStringLiteral("data")), QStringLiteral("not base64"));
            f.embedded = true;
            f.data = decoded.decoded;
        }
        files << f;
    }
}

// fileCount is the length of the list readFiles has built, so that list has to be complete before
// this runs.
void readLocal(FieldReader &r, const QJsonArray &a, qsizetype fileCount, QList<WorkspaceLocalWork> &local)
{
    QStringList known = kStateFields;
    known << QStringLiteral("file") << QStringLiteral("group");
    for (qsizetype i = 0; i < a.size() && !r.failed(); ++i) {
        const QString w = FieldReader::item(QStringLiteral("local"), i);
        const QJsonObject o = r.itemObject(a, QStringLiteral("local"), i);
        WorkspaceLocalWork l;
        r.onlyKnown(o, w, known);
        // Without this test a missing index would leave l.file at its starting value and tie the
        // work to whichever file that names.
        if (!r.failed() && !o.contains(QStringLiteral("file")))
            r.fail(FieldReader::place(w, QStringLiteral("file")), QStringLiteral("missing"));
        r.integer(o, w, QStringLiteral("file"), l.file, 0, kMaxWorkspaceWorks);
        // With two files, 0 and 1 are valid and 2 is refused, so a work from an accepted file can
        // be looked up in files directly.
        if (!r.failed() && l.file >= fileCount)
            r.fail(FieldReader::place(w, QStringLiteral("file")),
                   QStringLiteral("%1 names no entry of files (%2)").arg(l.file).arg(fileCount));
        r.text(o, w, QStringLiteral("group"), l.group);
        readState(r, o, w, l.state);
        local << l;
    }
}

// where and key together name the axis, as in "viewer.xRange", so one function serves both axes.
void readRange(FieldReader &r, const QJsonObject &o, const QString &where, const QString &key, WorkspaceRange &range)
{
    const QJsonObject ro = r.object(o, where, key);
    const QString w = FieldReader::place(where, key);
    r.onlyKnown(ro, w, {QStringLiteral("automatic"), QStringLiteral("from"), QStringLiteral("to")});
    r.boolean(ro, w, QStringLiteral("automatic"), range.automatic);
    r.number(ro, w, QStringLiteral("from"), range.from);
    r.number(ro, w, QStringLiteral("to"), range.to);
    // The bounds need an order only when the range is fixed. Written as !(from < to), the test
    // also refuses NaN, which from >= to would let through.
    if (!r.failed() && !range.automatic && !(range.from < range.to))
        r.fail(w, QStringLiteral("the range does not end above its start"));
}

// A file without a viewer section arrives here as an empty object, and v then keeps its starting
// values.
void readViewer(FieldReader &r, const QJsonObject &o, WorkspaceViewer &v)
{
    const QString w = QStringLiteral("viewer");
    r.onlyKnown(o, w,
                {QStringLiteral("xanes"), QStringLiteral("normalised"), QStringLiteral("shiftBy"),
                 QStringLiteral("autoScale"), QStringLiteral("onlySMSelected"), QStringLiteral("onlyTargetEdge"),
                 QStringLiteral("edgeEv"), QStringLiteral("beforeEv"), QStringLiteral("afterEv"),
                 QStringLiteral("shiftByVal"), QStringLiteral("edgeTh"), QStringLiteral("targetEdge"),
                 QStringLiteral("display"), QStringLiteral("colours"), QStringLiteral("legend"),
                 QStringLiteral("legendPlace"), QStringLiteral("tickNumbers"), QStringLiteral("xRange"),
                 QStringLiteral("yRange")});
    r.boolean(o, w, QStringLiteral("xanes"), v.xanes);
    r.boolean(o, w, QStringLiteral("normalised"), v.normalised);
    r.boolean(o, w, QStringLiteral("shiftBy"), v.shiftBy);
    r.boolean(o, w, QStringLiteral("autoScale"), v.autoScale);
    r.boolean(o, w, QStringLiteral("onlySMSelected"), v.onlySMSelected);
    r.boolean(o, w, QStringLiteral("onlyTargetEdge"), v.onlyTargetEdge);
    r.number(o, w, QStringLiteral("edgeEv"), v.edgeEv);
    r.number(o, w, QStringLiteral("beforeEv"), v.beforeEv);
    r.number(o, w, QStringLiteral("afterEv"), v.afterEv);
    r.number(o, w, QStringLiteral("shiftByVal"), v.shiftByVal);
    r.number(o, w, QStringLiteral("edgeTh"), v.edgeTh);
    // Taken as free text; unlike display or legendPlace it is not checked against a list of names.
    r.text(o, w, QStringLiteral("targetEdge"), v.targetEdge);
    r.oneOf(o, w, QStringLiteral("display"), v.display, kDisplays);
    r.oneOf(o, w, QStringLiteral("colours"), v.colours, kColourSchemes);
    r.boolean(o, w, QStringLiteral("legend"), v.legend);
    r.oneOf(o, w, QStringLiteral("legendPlace"), v.legendPlace, kLegendPlaces);
    r.oneOf(o, w, QStringLiteral("tickNumbers"), v.tickNumbers, kTickNumbers);
    readRange(r, o, w, QStringLiteral("xRange"), v.xRange);
    readRange(r, o, w, QStringLiteral("yRange"), v.yRange);
}

// Some file names differ from the struct's: maxShiftEv goes to maxShift, sum to sumToOne.
// fitSettingsJson has to use the same pairs, or a saved setting would come back as its starting
// value with just a note.
void readFitSettings(FieldReader &r, const QJsonObject &o, LcfSettings &f)
{
    const QString w = QStringLiteral("methods.fit");
    r.onlyKnown(o, w,
                {QStringLiteral("fromEv"), QStringLiteral("toEv"), QStringLiteral("gridStepEv"),
                 QStringLiteral("maxComponents"), QStringLiteral("sum"), QStringLiteral("maxShiftEv"),
                 QStringLiteral("shiftPerReference"), QStringLiteral("minWeight"), QStringLiteral("significance"),
                 QStringLiteral("keptFits"), QStringLiteral("errors"), QStringLiteral("bootstrapCopies"),
                 QStringLiteral("groupReferences"), QStringLiteral("calibrationShiftEv")});
    // The bounds of the fit settings panel and of the configuration's FIT_ keys.
    r.number(o, w, QStringLiteral("fromEv"), f.fitFrom, -1000.0, 1000.0);
    r.number(o, w, QStringLiteral("toEv"), f.fitTo, -1000.0, 1000.0);
    // Checks the merged result: a file that gives fromEv alone is measured against the starting
    // toEv. 20 to 20 is refused.
    if (!r.failed() && !(f.fitFrom < f.fitTo))
        r.fail(w, QStringLiteral("the fit range does not end above its start"));
    // The lower bound lies above 0, which keeps out a zero or negative step.
    r.number(o, w, QStringLiteral("gridStepEv"), f.gridStep, 0.001, 100.0);
    r.integer(o, w, QStringLiteral("maxComponents"), f.maxComponents, 1, 6);
    r.choice(o, w, QStringLiteral("sum"), f.sumToOne, kSums);
    r.number(o, w, QStringLiteral("maxShiftEv"), f.maxShift, 0.0, 100.0);
    r.boolean(o, w, QStringLiteral("shiftPerReference"), f.shiftPerReference);
    r.number(o, w, QStringLiteral("minWeight"), f.minWeight, 0.0, 1.0);
    r.number(o, w, QStringLiteral("significance"), f.significance, 1e-12, 0.5);
    r.integer(o, w, QStringLiteral("keptFits"), f.keptFits, 1, 100000);
    r.choice(o, w, QStringLiteral("errors"), f.errors, kErrorMethods);
    r.integer(o, w, QStringLiteral("bootstrapCopies"), f.bootstrapCopies, 0, 10000);
    r.boolean(o, w, QStringLiteral("groupReferences"), f.groupReferences);
    r.number(o, w, QStringLiteral("calibrationShiftEv"), f.calibrationShift, 0.0, 100.0);
}

// Serves the workspace file and, through readWorkspaceMethods, the window memory, so a rule
// changed here applies to both. Places begin with "methods" in either case.
void readMethods(FieldReader &r, const QJsonObject &o, WorkspaceMethods &m)
{
    const QString w = QStringLiteral("methods");
    r.onlyKnown(o, w,
                {QStringLiteral("readColumns"), QStringLiteral("normalisation"), QStringLiteral("alignment"),
                 QStringLiteral("similarity"), QStringLiteral("edgeNaming"), QStringLiteral("alignMaxShiftEv"),
                 QStringLiteral("autoAlignPeaks"), QStringLiteral("selectBy"), QStringLiteral("topRankLimit"),
                 QStringLiteral("simThLimit"), QStringLiteral("fit")});
    r.choice(o, w, QStringLiteral("readColumns"), m.methods.columns, kColumnRules);
    r.choice(o, w, QStringLiteral("normalisation"), m.methods.normalisation, kNormalisations);
    r.choice(o, w, QStringLiteral("alignment"), m.methods.alignment, kAlignments);
    r.choice(o, w, QStringLiteral("similarity"), m.methods.similarity, kSimilarities);
    r.choice(o, w, QStringLiteral("edgeNaming"), m.methods.naming, kNamings);
    // No upper bound is passed, so a finite value from 0 up is accepted.
    r.number(o, w, QStringLiteral("alignMaxShiftEv"), m.methods.alignMaxShiftEv, 0.0);
    r.boolean(o, w, QStringLiteral("autoAlignPeaks"), m.autoAlignPeaks);
    r.choice(o, w, QStringLiteral("selectBy"), m.selectTopRanks, kSelections);
    // The same ceiling as a state's rank: two lists of up to kMaxWorkspaceWorks works.
    r.integer(o, w, QStringLiteral("topRankLimit"), m.topRankLimit, 0, kMaxWorkspaceWorks * 2);
    r.number(o, w, QStringLiteral("simThLimit"), m.simThLimit, 0.0, 180.0);
    // A missing fit comes back empty, and readFitSettings then runs its range check on the
    // starting values of m.fit.
    readFitSettings(r, r.object(o, w, QStringLiteral("fit")), m.fit);
}

// At most one work of the workspace is the target.
void checkSingleTarget(FieldReader &r, const Workspace &ws)
{
    // Places are collected, not just counted, so the message can name them, as in "found[0],
    // local[2]". The target may sit in either list, so both have to be read before this runs.
    QStringList targets;
    for (qsizetype i = 0; i < ws.found.size(); ++i) {
        if (ws.found.at(i).state.single)
            targets << FieldReader::item(QStringLiteral("found"), i);
    }
    for (qsizetype i = 0; i < ws.local.size(); ++i) {
        if (ws.local.at(i).state.single)
            targets << FieldReader::item(QStringLiteral("local"), i);
    }
    // Having no target is accepted. The empty place leaves the message without a prefix, because
    // no single field is at fault.
    if (targets.size() > 1)
        r.fail(QString(), QStringLiteral("more than one target (S): %1").arg(targets.join(QStringLiteral(", "))));
}

// --- Writing ---

QJsonObject stateJson(const WorkspaceWorkState &s, QJsonObject o)
{
    // o comes in by value, already holding the work's own fields; the state is added beside them
    // and the merged object returned. The keys have to match readState and kStateFields.
    o.insert(QStringLiteral("shiftEv"), s.shiftEv);
    // Left out at 0; on reading, the missing key leaves the value WorkspaceWorkState starts with.
    if (s.calibrationShiftEv != 0.0)
        o.insert(QStringLiteral("calibrationShiftEv"), s.calibrationShiftEv);
    // Written only when the work has a mode of its own, because readState takes the mere presence
    // of the key as hasNormalisationMode.
    if (s.hasNormalisationMode)
        o.insert(QStringLiteral("normalisationMode"), nameOf(kNormalisations, s.normalisationMode));
    o.insert(QStringLiteral("show"), s.shown);
    o.insert(QStringLiteral("multi"), s.multi);
    o.insert(QStringLiteral("single"), s.single);
    o.insert(QStringLiteral("ranking"), nameOf(kRankings, s.ranking));
    o.insert(QStringLiteral("similarityDeg"), s.similarityDeg);
    o.insert(QStringLiteral("rank"), s.rank);
    if (!s.rankNote.isEmpty())
        o.insert(QStringLiteral("rankNote"), s.rankNote);
    o.insert(QStringLiteral("tookPart"), s.tookPart);
    // component and components go in together, since readState refuses a fit that lacks either.
    if (s.fit.active) {
        o.insert(QStringLiteral("fit"),
                 QJsonObject{{QStringLiteral("weight"), s.fit.weight},
                             {QStringLiteral("error"), s.fit.error},
                             {QStringLiteral("component"), s.fit.component},
                             {QStringLiteral("components"), s.fit.components},
                             {QStringLiteral("target"), s.fit.target}});
    }
    const NormalisationParameters &p = s.normalisation;
    QJsonObject norm;
    const std::pair<const char *, double> values[] = {{"e0Ev", p.e0Ev},         {"preFromEv", p.preFromEv},
                                                      {"preToEv", p.preToEv},   {"postFromEv", p.postFromEv},
                                                      {"postToEv", p.postToEv}, {"edgeStep", p.edgeStep}};
    for (const auto &[key, value] : values) {
        // JSON has no NaN or infinity: Qt would write null, which number() refuses, so values that
        // are not finite are left out.
        if (std::isfinite(value))
            norm.insert(QLatin1String(key), value);
    }
    if (!norm.isEmpty())
        o.insert(QStringLiteral("normalisation"), norm);
    // Either half being set is enough to write both, so an element picked without an edge is kept.
    if (s.pickedElement != 0 || !s.pickedEdge.isEmpty()) {
        o.insert(QStringLiteral("pickedEdge"),
                 QJsonObject{{QStringLiteral("element"), s.pickedElement}, {QStringLiteral("edge"), s.pickedEdge}});
    }
    return o;
}

QJsonObject rangeJson(const WorkspaceRange &r)
{
    return {{QStringLiteral("automatic"), r.automatic}, {QStringLiteral("from"), r.from}, {QStringLiteral("to"), r.to}};
}

// Written in full with no field left out, so what a file restores does not depend on the starting
// values of the program that reads it.
QJsonObject viewerJson(const WorkspaceViewer &v)
{
    return {{QStringLiteral("xanes"), v.xanes},
            {QStringLiteral("normalised"), v.normalised},
            {QStringLiteral("shiftBy"), v.shiftBy},
            {QStringLiteral("autoScale"), v.autoScale},
            {QStringLiteral("onlySMSelected"), v.onlySMSelected},
            {QStringLiteral("onlyTargetEdge"), v.onlyTargetEdge},
            {QStringLiteral("edgeEv"), v.edgeEv},
            {QStringLiteral("beforeEv"), v.beforeEv},
            {QStringLiteral("afterEv"), v.afterEv},
            {QStringLiteral("shiftByVal"), v.shiftByVal},
            {QStringLiteral("edgeTh"), v.edgeTh},
            {QStringLiteral("targetEdge"), v.targetEdge},
            {QStringLiteral("display"), v.display},
            {QStringLiteral("colours"), v.colours},
            {QStringLiteral("legend"), v.legend},
            {QStringLiteral("legendPlace"), v.legendPlace},
            {QStringLiteral("tickNumbers"), v.tickNumbers},
            {QStringLiteral("xRange"), rangeJson(v.xRange)},
            {QStringLiteral("yRange"), rangeJson(v.yRange)}};
}

// sum and errors go through nameOf, so their words come from the tables readFitSettings checks
// against.
QJsonObject fitSettingsJson(const LcfSettings &f)
{
    return {{QStringLiteral("fromEv"), f.fitFrom},
            {QStringLiteral("toEv"), f.fitTo},
            {QStringLiteral("gridStepEv"), f.gridStep},
            {QStringLiteral("maxComponents"), f.maxComponents},
            {QStringLiteral("sum"), nameOf(kSums, f.sumToOne)},
            {QStringLiteral("maxShiftEv"), f.maxShift},
            {QStringLiteral("shiftPerReference"), f.shiftPerReference},
            {QStringLiteral("minWeight"), f.minWeight},
            {QStringLiteral("significance"), f.significance},
            {QStringLiteral("keptFits"), f.keptFits},
            {QStringLiteral("errors"), nameOf(kErrorMethods, f.errors)},
            {QStringLiteral("bootstrapCopies"), f.bootstrapCopies},
            {QStringLiteral("groupReferences"), f.groupReferences},
            {QStringLiteral("calibrationShiftEv"), f.calibrationShift}};
}

// Counterpart of readMethods, used for the workspace file and for the window memory; a key changed
// here has to change there too.
QJsonObject methodsJson(const WorkspaceMethods &m)
{
    return {{QStringLiteral("readColumns"), nameOf(kColumnRules, m.methods.columns)},
            {QStringLiteral("normalisation"), nameOf(kNormalisations, m.methods.normalisation)},
            {QStringLiteral("alignment"), nameOf(kAlignments, m.methods.alignment)},
            {QStringLiteral("similarity"), nameOf(kSimilarities, m.methods.similarity)},
            {QStringLiteral("edgeNaming"), nameOf(kNamings, m.methods.naming)},
            {QStringLiteral("alignMaxShiftEv"), m.methods.alignMaxShiftEv},
            {QStringLiteral("autoAlignPeaks"), m.autoAlignPeaks},
            {QStringLiteral("selectBy"), nameOf(kSelections, m.selectTopRanks)},
            {QStringLiteral("topRankLimit"), m.topRankLimit},
            {QStringLiteral("simThLimit"), m.simThLimit},
            {QStringLiteral("fit"), fitSettingsJson(m.fit)}};
}

} // namespace

// Judges by the ending alone, whatever its case: "run.KXWS" passes and "run.kxws.bak" does not.
// The file is not opened.
bool isWorkspaceName(const QString &path)
{
    return path.endsWith(QLatin1String(".kxws"), Qt::CaseInsensitive);
}

bool WorkspaceQuery::operator==(const WorkspaceQuery &o) const
{
    return keyWord == o.keyWord && element == o.element && edge == o.edge && additional == o.additional &&
        allRequired == o.allRequired && clearOnNewSearch == o.clearOnNewSearch && maxDownloads == o.maxDownloads;
}

bool WorkspaceFitShare::operator==(const WorkspaceFitShare &o) const
{
    return active == o.active && weight == o.weight && error == o.error && component == o.component &&
        components == o.components && target == o.target;
}

// The mode counts only when a work has its own. Without the flag its value is not saved, so it
// must not make two states differ.
bool WorkspaceWorkState::operator==(const WorkspaceWorkState &o) const
{
    return shiftEv == o.shiftEv && calibrationShiftEv == o.calibrationShiftEv &&
        hasNormalisationMode == o.hasNormalisationMode &&
        (!hasNormalisationMode || normalisationMode == o.normalisationMode) && shiftEv == o.shiftEv &&
        shown == o.shown && multi == o.multi && single == o.single && ranking == o.ranking &&
        similarityDeg == o.similarityDeg && rank == o.rank && rankNote == o.rankNote && tookPart == o.tookPart &&
        fit == o.fit && normalisation == o.normalisation && pickedElement == o.pickedElement &&
        pickedEdge == o.pickedEdge;
}

bool WorkspaceFoundWork::operator==(const WorkspaceFoundWork &o) const
{
    return id == o.id && document == o.document && element == o.element && edge == o.edge && state == o.state;
}

// Paths are compared as text, so two spellings of the same location count as different files.
bool WorkspaceFile::operator==(const WorkspaceFile &o) const
{
    return path == o.path && embedded == o.embedded && data == o.data;
}

bool WorkspaceLocalWork::operator==(const WorkspaceLocalWork &o) const
{
    return file == o.file && group == o.group && state == o.state;
}

bool WorkspaceRange::operator==(const WorkspaceRange &o) const
{
    return automatic == o.automatic && sameDouble(from, o.from) && sameDouble(to, o.to);
}

// The explicit base call covers the controls inherited from ViewerControls; without it a change to
// those would go unnoticed.
bool WorkspaceViewer::operator==(const WorkspaceViewer &o) const
{
    return ViewerControls::operator==(o) && display == o.display && colours == o.colours && legend == o.legend &&
        legendPlace == o.legendPlace && tickNumbers == o.tickNumbers && xRange == o.xRange && yRange == o.yRange;
}

bool WorkspaceMethods::operator==(const WorkspaceMethods &o) const
{
    return sameMethods(methods, o.methods) && autoAlignPeaks == o.autoAlignPeaks &&
        selectTopRanks == o.selectTopRanks && topRankLimit == o.topRankLimit && simThLimit == o.simThLimit &&
        sameFitSettings(fit, o.fit);
}

// The lists compare in order, so the same works in another order make a different workspace.
bool Workspace::operator==(const Workspace &o) const
{
    return query == o.query && found == o.found && files == o.files && local == o.local && viewer == o.viewer &&
        methods == o.methods;
}

QByteArray workspaceJson(const Workspace &ws)
{
    QJsonObject root;
    root.insert(QStringLiteral("format"), QLatin1String(kWorkspaceFormat));
    root.insert(QStringLiteral("version"), kWorkspaceVersion);
    // KX_VERSION has to expand to a string literal, because it is joined to the text at compile
    // time. The reader accepts this field but does not use its value.
    root.insert(QStringLiteral("program"), QStringLiteral("kestixXAFS " KX_VERSION));
    const WorkspaceQuery &q = ws.query;
    root.insert(QStringLiteral("query"),
                QJsonObject{{QStringLiteral("keyWord"), q.keyWord},
                            {QStringLiteral("element"), q.element},
                            {QStringLiteral("edge"), q.edge},
                            {QStringLiteral("additional"), q.additional},
                            {QStringLiteral("allRequired"), q.allRequired},
                            {QStringLiteral("clearOnNewSearch"), q.clearOnNewSearch},
                            {QStringLiteral("maxDownloads"), q.maxDownloads}});
    QJsonArray found;
    for (const WorkspaceFoundWork &f : ws.found) {
        QJsonObject o{
            {QStringLiteral("id"), f.id}, {QStringLiteral("element"), f.element}, {QStringLiteral("edge"), f.edge}};
        // An empty document is left out; readFound gets an empty object for the missing key, so
        // the work reads back the same.
        if (!f.document.isEmpty())
            o.insert(QStringLiteral("document"), f.document);
        found.append(stateJson(f.state, o));
    }
    root.insert(QStringLiteral("found"), found);
    QJsonArray files;
    // Entries keep their order, because the file number of a local work is a position in this
    // list.
    for (const WorkspaceFile &f : ws.files) {
        QJsonObject o{{QStringLiteral("path"), f.path}};
        // Written for an embedded file even when it has no bytes, since the key's presence is what
        // marks it as embedded on reading. Base64 lets arbitrary bytes travel as JSON text.
        if (f.embedded)
            o.insert(QStringLiteral("data"), QString::fromLatin1(f.data.toBase64()));
        files.append(o);
    }
    root.insert(QStringLiteral("files"), files);
    QJsonArray local;
    for (const WorkspaceLocalWork &l : ws.local) {
        QJsonObject o{{QStringLiteral("file"), l.file}};
        if (!l.group.isEmpty())
            o.insert(QStringLiteral("group"), l.group);
        local.append(stateJson(l.state, o));
    }
    root.insert(QStringLiteral("local"), local);
    root.insert(QStringLiteral("viewer"), viewerJson(ws.viewer));
    root.insert(QStringLiteral("methods"), methodsJson(ws.methods));
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

// The whole text is built in memory first, then handed to writeFileAt, whose result is passed on
// as it is.
WriteResult writeWorkspaceFile(const QString &path, const Workspace &workspace)
{
    return writeFileAt(path, workspaceJson(workspace));
}

// On a refusal error holds the reason and the partly read workspace is not handed out; ok is set
// as one of the last steps.
WorkspaceReading readWorkspace(const QByteArray &json, const QString &folder)
{
    WorkspaceReading reading;
    // Tested before parsing, so an oversized text never reaches the parser; exactly
    // kMaxWorkspaceBytes is accepted.
    if (json.size() > kMaxWorkspaceBytes) {
        reading.error = QStringLiteral("larger than %1").arg(byteSizeText(kMaxWorkspaceBytes));
        return reading;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        reading.error = QStringLiteral("not JSON: %1 at byte %2").arg(parseError.errorString()).arg(parseError.offset);
        return reading;
    }
    if (!doc.isObject()) {
        reading.error = QStringLiteral("not a workspace: the file holds no JSON object");
        return reading;
    }
    const QJsonObject root = doc.object();
    // toString gives an empty string for a missing or non-text field, so those cases end in the
    // same message.
    if (root.value(QStringLiteral("format")).toString() != QLatin1String(kWorkspaceFormat)) {
        reading.error = QStringLiteral("not a workspace: no \"format\": \"%1\"").arg(QLatin1String(kWorkspaceFormat));
        return reading;
    }
    const QJsonValue version = root.value(QStringLiteral("version"));
    // The match is exact, so a lower version is refused like a higher one. Comparing as a double
    // keeps a fraction from being cut off: one half above kWorkspaceVersion does not pass.
    if (!version.isDouble() || version.toDouble() != kWorkspaceVersion) {
        reading.error = version.isDouble() ? QStringLiteral("workspace version %1: this program reads version %2")
                                                 .arg(version.toDouble())
                                                 .arg(kWorkspaceVersion)
                                           : QStringLiteral("version: missing or not a number");
        return reading;
    }

    // One reader serves the whole file, so a failure in an early section turns the later reads
    // into no-ops. ws is a scratch copy until everything has passed.
    FieldReader r;
    Workspace ws;
    r.onlyKnown(root, QString(),
                {QStringLiteral("format"), QStringLiteral("version"), QStringLiteral("program"),
                 QStringLiteral("query"), QStringLiteral("found"), QStringLiteral("files"), QStringLiteral("local"),
                 QStringLiteral("viewer"), QStringLiteral("methods")});
    readQuery(r, r.object(root, QString(), QStringLiteral("query")), ws.query);
    readFound(r, r.array(root, QString(), QStringLiteral("found"), kMaxWorkspaceWorks), ws.found);
    readFiles(r, r.array(root, QString(), QStringLiteral("files"), kMaxWorkspaceWorks), folder, ws.files);
    // ws.files.size() is taken after the line above has filled the list; moved above it, this call
    // would refuse valid file numbers.
    readLocal(r, r.array(root, QString(), QStringLiteral("local"), kMaxWorkspaceWorks), ws.files.size(), ws.local);
    readViewer(r, r.object(root, QString(), QStringLiteral("viewer")), ws.viewer);
    readMethods(r, r.object(root, QString(), QStringLiteral("methods")), ws.methods);
    // Skipped after a failure, when the lists may be incomplete.
    if (!r.failed())
        checkSingleTarget(r, ws);
    if (r.failed()) {
        reading.error = r.error;
        return reading;
    }
    reading.ok = true;
    reading.workspace = ws;
    reading.notes = r.notes;
    return reading;
}

// Makes the writer in the unnamed namespace available to other source files; writeWindowMemory
// stores its result.
QJsonObject workspaceMethodsJson(const WorkspaceMethods &methods)
{
    return methodsJson(methods);
}

bool readWorkspaceMethods(const QJsonObject &object, WorkspaceMethods &methods, QString &error)
{
    FieldReader r;
    // Starts from fresh methods, not the caller's, so a field missing from the object gets the
    // struct's starting value and the two sets never mix.
    WorkspaceMethods m;
    readMethods(r, object, m);
    // Set on success too, when it is empty, so an earlier text does not linger. Notes on unknown
    // fields are not passed on from here.
    error = r.error;
    if (r.failed())
        return false;
    // Assigned only after a full reading; on failure the caller's methods are untouched.
    methods = m;
    return true;
}

WorkspaceReading readWorkspaceFile(const QString &path)
{
    QByteArray bytes;
    QString error;
    // The size limit is passed to the file read as well, so it applies before the bytes are held;
    // readWorkspace repeats it for callers that bring their own bytes.
    if (!readFileBounded(path, kMaxWorkspaceBytes, bytes, error, FileKinds::RegularOnly)) {
        WorkspaceReading reading;
        reading.error = error;
        return reading;
    }
    // Relative paths start from the workspace file's own folder, not the current directory, so a
    // folder moved together with its data files still opens.
    return readWorkspace(bytes, QFileInfo(path).absolutePath());
}
