// Everything one received download leads to, without widgets: the body is
// unpacked from memory, the metadata and data members are resolved, the
// spectrum is read, its edge window is set from the searched element and edge
// and it is normalised. A work (work/work.h) runs this code for the window
// and `kestix-xafs search` alike.
#pragma once

#include "elements/xraydata.h"
#include "net/replywatch.h"
#include "work/resolve.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class XafsSpectrum;

// Largest download body that is kept (512 MiB, the ZIP reader's member
// limit); a larger body is abandoned while it arrives.
constexpr qint64 kMaxDownloadBodyBytes = qint64(ZIP_MAX_MEMBER_SIZE);
static_assert(kMaxDownloadBodyBytes == kDefaultBodyCapBytes, "the watch's default cap is the reader's member limit");

// The edge names of a work's edge picker, in button order: K, L1, L2, L3.
QStringList pickerEdgeNames();

// Tabulated energy of edge `hole` of element `r` in eV; 0 when the record has
// no edge of that name.
double tabulatedEdgeEv(const ElementRecord &r, const QString &hole);

// The edge energy in eV that the viewer's edge field takes for the edge text
// `edgeText` ("Cu K"; blanks around the words do not count): 1000 times the
// tabulated energy of that element's edge, or 9000 eV when the element, the
// edge or its energy is not in the table. The field holds it written with
// six significant digits.
double edgeFieldEnergy(const QString &edgeText);
// The same without the fallback: 0 when the element, the edge or its energy
// is not in the table (the viewer's field then says "no tabulated edge").
double tabulatedEdgeFieldEv(const QString &edgeText);

// The outcome of setting up a spectrum's edge, for the work panel to show.
struct EdgeSetup
{
    QString aName;                        // element the spectrum is evaluated for
    QString hole;                         // its edge
    QString label = QStringLiteral("--"); // text of the Edge label
    bool normalised = false;              // the spectrum is normalised in the end
    QString checkedEdge;                  // picker edge button to check; empty: leave them
    int pickedElement = -1;               // atomic number to select in the picker; -1: none
};

// An element chosen in the edge picker with `edge` checked: the edge window is
// the tabulated edge +-100 eV (the whole spectrum when the element has no such
// edge) and the spectrum is normalised again.
EdgeSetup selectEdge(XafsSpectrum &spectrum, int atomicNumber, const QString &edge);

// The edge set-up of a freshly read spectrum. With `fromSearch` the window is
// that of aName/hole (the searched element and edge); otherwise the steepest
// rise of the scan (edgeEstimateEv) names the element and edge by `naming`
// (XrayDataTable::nameEdge). Then the element is chosen in the edge picker
// as the panel does, whose edge (`hole` when it names a button, else
// `pickerEdge`, the button checked before) gives the window the spectrum is
// normalised in. A dropped file is normalised once; its label is "--" when
// it is not named or does not normalise.
EdgeSetup setUpEdge(XafsSpectrum &spectrum, const QString &aName, const QString &hole, bool fromSearch,
                    const QString &pickerEdge, EdgeNaming naming = EdgeNaming::Preferred);

struct ReplyContext
{
    QString downloadTag;                      // unique per download
    QString id;                               // catalog identifier
    QString aName;                            // searched element (may be empty)
    QString hole;                             // searched edge (may be empty or name no button)
    QString pickerEdge = QStringLiteral("K"); // edge checked in the work's picker
    ResolveRules rules;
    QString workDir; // where the error files go; usually the current directory
};

// How the data-file label is coloured.
enum class ReadState { Read, ReadGuessedName, NotRead };

struct ReplyOutcome
{
    QList<LogLine> lines; // in order
    Resolution resolution;
    EdgeSetup edge;        // set up only when the data were read
    QString dataFileLabel; // the data name, else the problem texts
    QString failure;       // why no spectrum came of it (work/failure.h); empty when read
    ReadState state = ReadState::NotRead;
    // Why the reply was abandoned while it arrived (ReceivedBody::endReason);
    // empty when it ran to its end.
    QString endReason;
};

// Handles one received download of a work: logs the reply's state, unpacks
// the body into `members` (appending to what earlier replies left), resolves
// and reads the spectrum into `spectrum` and sets up its edge. `flags` are the
// work's sticky guessing flags.
ReplyOutcome readReply(const ReceivedBody &reply, const ReplyContext &ctx, QList<ZipMember> &members,
                       DataNameFlags &flags, XafsSpectrum &spectrum);

// Readings on several threads unpack archives at once; together they unpack
// no more at a time than one archive may (ZIP_MAX_ARCHIVE_SIZE). A
// reservation waits until as many bytes as `body` can unpack to are free
// (deflate makes at most 1032 bytes of one, and no member's bytes are read
// twice) and gives them back when it goes.
class UnpackReservation
{
public:
    explicit UnpackReservation(const QByteArray &body);
    ~UnpackReservation();
    UnpackReservation(const UnpackReservation &) = delete;
    UnpackReservation &operator=(const UnpackReservation &) = delete;

private:
    int m_kib = 0;
};

// Appends the members of the archive `body`, unpacked from memory, to
// `members`; lines for the log say what the ZIP reader left out.
void unpackBody(const QByteArray &body, const QString &downloadTag, QList<ZipMember> &members, QList<LogLine> &lines,
                ZipReport *report = nullptr);
