// Memory that the works hold in their archive members, bounded for all works
// together. After a reply has been read a work keeps only the members it
// still needs: the metadata member and the data member, which its save
// actions write (the spectrum is held apart). The bytes of every other member
// are let go at once. The members kept by all works together stay within one
// limit (MEMBER_MEMORY_LIMIT_MB, default 1024 MiB); a work whose members
// would go over it lets them go too, with a line in the log, and its save
// actions of those members then say that they have nothing to write. The
// budget may be taken from and given back on any thread (the replies are read
// on worker threads).
#pragma once

#include "comLib/unzip.h"
#include "work/resolve.h"

#include <QList>
#include <QMutex>
#include <QString>

#include <utility>

// Default of the limit on the member bytes all works hold (1 GiB).
constexpr qint64 kDefaultMemberMemoryBytes = 1024ll * 1024 * 1024;

class MemberBudget
{
public:
    explicit MemberBudget(qint64 cap = kDefaultMemberMemoryBytes) : m_cap(cap) { }

    qint64 cap() const;
    void setCap(qint64 cap);
    qint64 held() const;

    // Takes `bytes`; false, taking nothing, when the total would go over the cap.
    bool take(qint64 bytes);
    void release(qint64 bytes);

private:
    mutable QMutex m_mutex;
    qint64 m_cap;
    qint64 m_held = 0;
};

// The budget of the whole program. Its cap is read from the configuration
// (MEMBER_MEMORY_LIMIT_MB, MiB, a whole number of 0 or more) the first time
// it is asked for.
MemberBudget &memberBudget();

// The cap MEMBER_MEMORY_LIMIT_MB gives in bytes (the default when it is not
// a whole number of 0 or more).
qint64 configuredMemberMemoryBytes(const Config &cfg = config);

// What one work holds of a budget; given back when the work goes. A move
// hands the bytes held on (to a reading of the work and back).
class MemberHold
{
public:
    explicit MemberHold(MemberBudget *budget = nullptr) : m_budget(budget) { }
    ~MemberHold() { set(0); }
    MemberHold(const MemberHold &) = delete;
    MemberHold &operator=(const MemberHold &) = delete;
    MemberHold(MemberHold &&other) noexcept : m_budget(other.m_budget), m_bytes(std::exchange(other.m_bytes, 0)) { }
    MemberHold &operator=(MemberHold &&other) noexcept
    {
        if (this != &other) {
            set(0);
            m_budget = other.m_budget;
            m_bytes = std::exchange(other.m_bytes, 0);
        }
        return *this;
    }

    // Holds `bytes` instead of what was held; false, holding nothing, when
    // the budget cannot take them.
    bool set(qint64 bytes);
    qint64 bytes() const { return m_bytes; }
    MemberBudget *budget() const { return m_budget ? m_budget : &memberBudget(); }

private:
    MemberBudget *m_budget;
    qint64 m_bytes = 0;
};

// Hands the memory the program has freed back to the system where the C
// library keeps it for reuse (glibc keeps freed heap pages inside its
// heap: without this, the memory of thousands of deleted works would stay
// with the process); elsewhere it does nothing.
void returnFreedMemory();

// The bytes held by the members that were not dropped.
qint64 heldMemberBytes(const QList<ZipMember> &members);

// Drops member `index`: its bytes go, its name stays.
void dropMember(ZipMember &member);

// After reading: drops every member but those at `metaIndex` and
// `dataIndex`, then holds what is left in `hold`; when the budget cannot take
// it those members are dropped too and a line for the log says so
// ("Work : Members Dropped, All Works Hold Their Limit of N MiB : TAG : BYTES").
QList<LogLine> keepNeededMembers(QList<ZipMember> &members, int metaIndex, int dataIndex, MemberHold &hold,
                                 const QString &downloadTag);
