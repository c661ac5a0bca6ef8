/*
 * Keeps the memory held by archive members under one shared cap. A MemberHold books its bytes with
 * a mutex-guarded MemberBudget, and keepNeededMembers drops unneeded members, books the rest and
 * drops those too if the budget refuses.
 */
#include "work/budget.h"

#include <QCoreApplication>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

constexpr qint64 kMiB = 1024 * 1024;

} // namespace

qint64 MemberBudget::cap() const
{
    const QMutexLocker lock(&m_mutex);
    return m_cap;
}

void MemberBudget::setCap(qint64 cap)
{
    const QMutexLocker lock(&m_mutex);
    m_cap = cap;
}

qint64 MemberBudget::held() const
{
    const QMutexLocker lock(&m_mutex);
    return m_held;
}

bool MemberBudget::take(qint64 bytes)
{
    const QMutexLocker lock(&m_mutex);
    // Comparing with the room left avoids overflow in m_held + bytes. With a cap of 100 and 70
    // held, 30 is granted and 31 refused. If setCap goes below the held amount, the room is
    // negative and even 0 is refused.
    if (bytes < 0 || bytes > m_cap - m_held)
        return false;
    m_held += bytes;
    return true;
}

void MemberBudget::release(qint64 bytes)
{
    const QMutexLocker lock(&m_mutex);
    m_held = std::max<qint64>(0, m_held - bytes);
}

MemberBudget &memberBudget()
{
    static MemberBudget budget(configuredMemberMemoryBytes());
    return budget;
}

qint64 configuredMemberMemoryBytes(const Config &cfg)
{
    bool ok = false;
    // A missing or non-numeric value clears ok and gives the default; 0 is accepted as a real cap.
    const qint64 mib = cfg.value(QStringLiteral("MEMBER_MEMORY_LIMIT_MB"), QString()).trimmed().toLongLong(&ok, 10);
    // Up to 2^40 MiB: far beyond any machine, and the bytes still fit.
    if (!ok || mib < 0 || mib > (qint64(1) << 40))
        return kDefaultMemberMemoryBytes;
    return mib * kMiB;
}

bool MemberHold::set(qint64 bytes)
{
    MemberBudget *b = budget();
    // The old booking is returned first, so a hold of 60 can grow to 80 under a cap of 100. After
    // a refusal the hold has nothing booked, not its former amount.
    b->release(m_bytes);
    m_bytes = 0;
    if (bytes <= 0)
        return true;
    if (!b->take(bytes))
        return false;
    m_bytes = bytes;
    return true;
}

void returnFreedMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

qint64 heldMemberBytes(const QList<ZipMember> &members)
{
    qint64 bytes = 0;
    for (const ZipMember &m : members) {
        if (!m.dropped)
            bytes += m.data.size();
    }
    return bytes;
}

void dropMember(ZipMember &member)
{
    member.data = QByteArray();
    // Tells a dropped member from one whose data is simply empty.
    member.dropped = true;
}

QList<LogLine> keepNeededMembers(QList<ZipMember> &members, int metaIndex, int dataIndex, MemberHold &hold,
                                 const QString &downloadTag)
{
    QList<LogLine> lines;
    for (int i = 0; i < members.size(); ++i) {
        if (i != metaIndex && i != dataIndex && !members.at(i).dropped)
            dropMember(members[i]);
    }
    const qint64 needed = heldMemberBytes(members);
    if (hold.set(needed))
        return lines;
    // Nothing is booked now, so the needed members must go as well.
    for (ZipMember &m : members)
        dropMember(m);
    lines.append({QCoreApplication::translate(
                      "Work", "Work : Members Dropped, All Works Hold Their Limit of %2 MiB : %1 : %3 bytes")
                      .arg(downloadTag)
                      .arg(hold.budget()->cap() / kMiB)
                      .arg(needed)});
    return lines;
}
