/*
 * Turns one received download into a normalised spectrum and an account of what happened on the
 * way. readReply drives it: it logs the state of the reply, has unpackBody append the archive's
 * members, lets resolveMembers pick and read the data member, and hands the spectrum to setUpEdge.
 * That settles element and edge and normalises, through selectEdge when the element has a picker
 * button. Edge energies are in eV, the table's values times 1000. The member list and the guessing
 * flags belong to the caller and carry over between replies, so a later reply is resolved against
 * earlier members too.
 */
#include "work/reading.h"

#include "work/failure.h"

#include "comLib/textutil.h"
#include "elements/xraydata.h"
#include "spectrum/normalise.h"
#include "spectrum/spectrum.h"

#include <QCoreApplication>
#include <QSemaphore>

#include <algorithm>

namespace {

// Half-width of the edge window around a tabulated edge, eV.
constexpr double kEdgeWindowEv = 100.0;
// Element buttons of the edge picker (atomic numbers 1 to 112).
constexpr int kPickerButtons = 112;
// The viewer's edge energy when its edge text names no tabulated edge, eV.
constexpr double kUnknownEdgeFieldEv = 9000.0;

// Element and edge of the tabulated edge an edge at `e0` (eV) is named
// after by `naming`; false when there is none.
bool guessEdge(double e0, QString &element, QString &edge, EdgeNaming naming)
{
    const EdgeEntry named = xrayData().nameEdge(e0, naming);
    // Written as a negation so that a NaN energy counts as no edge too; element and edge then keep
    // what the caller had in them.
    if (!(named.energy > 0))
        return false;
    // The inner takeItem takes the element, the outer one the edge from what is left: "Cu K" gives
    // "Cu" and "K".
    takeItem(takeItem(named.label.simplified(), element), edge);
    return true;
}

// The flags outlast a reply, so a name guessed for an earlier one still makes a later successful
// reading ReadGuessedName.
ReadState readStateOf(const Resolution &r, const DataNameFlags &flags)
{
    if (!r.dataOk)
        return ReadState::NotRead;
    return flags.guessed || flags.fixed ? ReadState::ReadGuessedName : ReadState::Read;
}

} // namespace

QStringList pickerEdgeNames()
{
    return {QStringLiteral("K"), QStringLiteral("L1"), QStringLiteral("L2"), QStringLiteral("L3")};
}

double tabulatedEdgeEv(const ElementRecord &r, const QString &hole)
{
    // The first entry of that name wins; a table value of 8.979 becomes 8979 eV.
    for (const EdgeEntry &e : r.edges) {
        if (e.name == hole)
            return 1000.0 * e.energy;
    }
    return 0.0;
}

double edgeFieldEnergy(const QString &edgeText)
{
    const double e = tabulatedEdgeFieldEv(edgeText);
    return e > 0.0 ? e : kUnknownEdgeFieldEv;
}

double tabulatedEdgeFieldEv(const QString &edgeText)
{
    QString element;
    QString edgeName;
    takeItem(takeItem(edgeText.simplified(), element), edgeName);

    const XrayDataTable &table = xrayData();
    const ElementRecord r = table.resolveElement(element);
    // The edge is found by position here, not by name as in tabulatedEdgeEv, so the slot is
    // checked against the length of this element's own list before it is used.
    const int slot = table.edgeIndex(edgeName);
    double e = 0.0;
    if (!r.name.isEmpty() && slot >= 0 && slot < r.edges.size())
        e = 1000.0 * r.edges.at(slot).energy;
    // A negative or NaN table value ends as 0 as well, so callers need only one test for a missing
    // edge.
    return e > 0.0 ? e : 0.0;
}

EdgeSetup selectEdge(XafsSpectrum &spectrum, int atomicNumber, const QString &edge)
{
    const ElementRecord r = xrayData().elementByNumber(atomicNumber);
    EdgeSetup out;
    out.aName = r.name;
    out.hole = edge;
    out.label = QStringLiteral("%1 %2").arg(out.aName, out.hole);
    // A spectrum already normalised in exactly this window (the edge set-up
    // of a work searched for this edge) keeps that normalisation: a second
    // one would give the same curve.
    const double edgeEv = tabulatedEdgeEv(r, edge);
    // Exact comparison of doubles is enough, since the same table entry times 1000 gives the same
    // double each time. A difference in the half-widths alone also sets the window anew.
    const bool sameWindow = spectrum.normalised && spectrum.edgeEnergy == edgeEv &&
        spectrum.searchBelow == kEdgeWindowEv && spectrum.searchAbove == kEdgeWindowEv;
    // For an edge at 8979 eV the window reaches from 8879 to 9079 eV.
    if (!sameWindow)
        spectrum.setEdgeWindow(edgeEv, kEdgeWindowEv, kEdgeWindowEv);
    spectrum.normaliseWithShift();
    out.normalised = spectrum.normalised;
    return out;
}

EdgeSetup setUpEdge(XafsSpectrum &spectrum, const QString &aName, const QString &hole, bool fromSearch,
                    const QString &pickerEdge, EdgeNaming naming)
{
    EdgeSetup out;
    out.aName = aName;
    out.hole = hole;
    // This window stands when the element has no picker button. Otherwise selectEdge compares it
    // with that of the picker's edge and replaces it where they differ.
    if (!aName.isEmpty() && !hole.isEmpty()) {
        const ElementRecord r = xrayData().resolveElement(aName);
        spectrum.setEdgeWindow(tabulatedEdgeEv(r, hole), kEdgeWindowEv, kEdgeWindowEv);
    }
    // A file without a named edge is named from the steepest rise of its
    // scan, which needs no fit. The spectrum is normalised once, in the
    // window it ends with.
    if (!fromSearch && (out.aName.isEmpty() || out.hole.isEmpty()))
        guessEdge(edgeEstimateEv(spectrum), out.aName, out.hole, naming);

    if (fromSearch)
        out.label = QStringLiteral("%1 %2").arg(out.aName, out.hole);

    // A searched L3 checks the L3 button and is used. An edge such as M5 has no button:
    // checkedEdge stays empty, the button checked before decides, and selectEdge then puts that
    // edge into `hole`.
    QString edge = pickerEdge;
    if (pickerEdgeNames().contains(out.hole)) {
        out.checkedEdge = out.hole;
        edge = out.hole;
    }
    if (!out.aName.isEmpty()) {
        // Choosing the element in the picker sets the window of the picker's
        // edge and normalises.
        const int z = xrayData().resolveElement(out.aName).atomicNumber;
        // An atomic number outside 1 to 112 leaves pickedElement at -1; the names and the window
        // set above then stand, and the spectrum is normalised below instead.
        if (z >= 1 && z <= kPickerButtons) {
            const EdgeSetup picked = selectEdge(spectrum, z, edge);
            out.aName = picked.aName;
            out.hole = picked.hole;
            out.label = picked.label;
            out.pickedElement = z;
        }
    }
    if (out.pickedElement < 0)
        spectrum.normaliseWithShift();

    // A search keeps its label even when normalising fails. Here the label from selectEdge is
    // replaced, as it may name a spectrum that did not normalise.
    if (!fromSearch) {
        const bool named = !out.aName.isEmpty() && !out.hole.isEmpty();
        out.label = named && spectrum.normalised ? QStringLiteral("%1 %2").arg(out.aName, out.hole)
                                                 : QStringLiteral("--");
    }
    out.normalised = spectrum.normalised;
    return out;
}

namespace {

constexpr quint64 kMostUnpackedPerByte = 1032;

// One semaphore for the whole process, made at the first call. It counts KiB because QSemaphore
// counts in int, which a number of bytes could exceed.
QSemaphore &unpackKib()
{
    static QSemaphore free(int(ZIP_MAX_ARCHIVE_SIZE / 1024));
    return free;
}

} // namespace

UnpackReservation::UnpackReservation(const QByteArray &body)
{
    // The product is taken in 64 bits and then capped. Without the cap a large body would ask for
    // more than the semaphore ever holds, and acquire would never return. A body of 10,000 bytes
    // gives 10,320,000 bytes, rounded up to 10,079 KiB; an empty body takes 0 and does not wait.
    const quint64 most = std::min<quint64>(quint64(body.size()) * kMostUnpackedPerByte, ZIP_MAX_ARCHIVE_SIZE);
    m_kib = int((most + 1023) / 1024);
    // A thread that already holds a reservation can end up waiting for itself here, so take one at
    // a time.
    unpackKib().acquire(m_kib);
}

UnpackReservation::~UnpackReservation()
{
    // Returns exactly what was acquired; a copied reservation would return it twice, which is why
    // copying is deleted.
    unpackKib().release(m_kib);
}

void unpackBody(const QByteArray &body, const QString &downloadTag, QList<ZipMember> &members, QList<LogLine> &lines,
                ZipReport *report)
{
    // The log lines below read the report's counters, so a local one serves when the caller passes
    // none.
    ZipReport local;
    ZipReport &r = report ? *report : local;
    extractAllFromBuffer(body.constData(), body.size(), members, &r);
    // Each member left out, with its own reason.
    for (const ZipMemberFailure &f : r.failures)
        lines.append({QCoreApplication::translate("Work", "Work : Member Left Out : %1 : %2 : %3")
                          .arg(downloadTag, f.name, zipMemberProblemText(f))});
    if (r.zip64)
        lines.append({QCoreApplication::translate("Work", "Work : ZIP64 Archive Not Supported : %1").arg(downloadTag)});
    if (r.tooLarge > 0) {
        // The first arg fills %1, which stands last in the text; the count and the limit follow as
        // %2 and %3. Keep this order when the wording changes.
        lines.append({QCoreApplication::translate("Work", "Work : %2 Members Over %3 MiB Each Left Out : %1")
                          .arg(downloadTag)
                          .arg(r.tooLarge)
                          .arg(ZIP_MAX_MEMBER_SIZE / (1024 * 1024))});
    }
    if (r.overLimit > 0) {
        lines.append(
            {QCoreApplication::translate("Work", "Work : %2 Members Left Out, the Archive Unpacks to Over %3 MiB : %1")
                 .arg(downloadTag)
                 .arg(r.overLimit)
                 .arg(ZIP_MAX_ARCHIVE_SIZE / (1024 * 1024))});
    }
}

ReplyOutcome readReply(const ReceivedBody &reply, const ReplyContext &ctx, QList<ZipMember> &members,
                       DataNameFlags &flags, XafsSpectrum &spectrum)
{
    ReplyOutcome out;
    if (reply.networkError != 0) {
        out.lines.append({QCoreApplication::translate("Work", "Work : Reply Error : %1 : %2")
                              .arg(ctx.downloadTag)
                              .arg(reply.networkError)});
        if (!reply.errorString.isEmpty())
            out.lines.append({QCoreApplication::translate("Work", "Work : Reply Error Text : %1 : %2")
                                  .arg(ctx.downloadTag, reply.errorString)});
    } else {
        out.lines.append(
            {QCoreApplication::translate("Work", "Work : Success to Receive Any Reply : %1").arg(ctx.downloadTag)});
    }
    for (const QString &note : reply.notes)
        out.lines.append({QCoreApplication::translate("Work", "Work : Redirect : %1 : %2").arg(ctx.downloadTag, note)});
    out.endReason = reply.endReason;
    if (!reply.endReason.isEmpty())
        out.lines.append({QCoreApplication::translate("Work", "Work : Reply Abandoned : %1 : %2")
                              .arg(ctx.downloadTag, reply.endReason)});
    if (reply.abandoned) {
        out.lines.append({QCoreApplication::translate("Work", "Work : Reply Body Over %2 Bytes Abandoned : %1")
                              .arg(ctx.downloadTag)
                              .arg(reply.bodyCap)});
    }
    DownloadFacts facts;
    // A body that was abandoned or has an end reason is not unpacked, but the steps below still
    // run on the members earlier replies left.
    if (!reply.abandoned && reply.endReason.isEmpty()) {
        ZipReport report;
        // Only what this body adds counts for its archive state: 3 members before and 5 after give
        // 2.
        const qsizetype before = members.size();
        unpackBody(reply.body, ctx.downloadTag, members, out.lines, &report);
        // An error page or a partial body is no archive of the work: it is
        // unpacked, but says nothing about the archive.
        if (reply.networkError == 0) {
            facts.archive = archiveStateOf(reply.body, report, int(members.size() - before));
            facts.leftOut = leftOutMembers(report);
        }
    }

    out.lines.append({QCoreApplication::translate("Work", "Received File Names in Work: %1 : %2")
                          .arg(ctx.downloadTag, memberNames(members).join(QStringLiteral(", ")))});

    const ResolveContext resolveCtx{ctx.downloadTag, ctx.id, ctx.workDir};
    out.resolution = resolveMembers(members, ctx.rules, resolveCtx, flags, spectrum);
    out.lines += out.resolution.lines;
    // The lines now stand in out.lines; left here as well, they would reach a caller twice.
    out.resolution.lines.clear();

    // The naming rule is left at its default because setUpEdge uses it only without `fromSearch`.
    if (out.resolution.dataOk)
        out.edge = setUpEdge(spectrum, ctx.aName, ctx.hole, true, ctx.pickerEdge);
    // Resolving empties dataName when the member is missing or does not read, which is what brings
    // up the problem texts here.
    out.dataFileLabel = out.resolution.dataName.isEmpty() ? out.resolution.problems.join(QStringLiteral(", "))
                                                          : out.resolution.dataName;
    out.state = readStateOf(out.resolution, flags);

    facts.stopped = reply.stopped;
    facts.networkError = reply.networkError;
    facts.errorString = reply.errorString;
    facts.timedOut = reply.timedOut;
    facts.timeoutSeconds = reply.timeoutSeconds;
    facts.httpStatus = reply.httpStatus;
    facts.httpReason = reply.httpReason;
    facts.abandoned = reply.abandoned;
    facts.bodyCap = reply.bodyCap;
    facts.endReason = reply.endReason;
    // dataIndex survives a failed reading, so a member that was found but did not read gives
    // dataFound true and dataRead false.
    facts.dataFound = out.resolution.dataIndex >= 0;
    facts.dataRead = out.resolution.dataOk;
    out.failure = downloadFailureText(facts);
    if (!out.failure.isEmpty())
        out.lines.append({QCoreApplication::translate("Work", "Work : Download Failed : %1 : %2")
                              .arg(ctx.downloadTag, out.failure)});
    return out;
}
