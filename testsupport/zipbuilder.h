// Writes small ZIP archives in memory for the reader's tests and benchmark,
// with control over everything a damaged or unusual archive can differ in.
// Records where each structure landed so that a test can damage it afterwards.
#pragma once

#include <QByteArray>
#include <QList>

#include <zlib.h>

struct ZipBuilder
{
    struct Entry
    {
        QByteArray name;
        QByteArray data;
        int method = 8;          // 0 stored, 8 deflated, anything else as given
        bool descriptor = false; // flag bit 3: sizes and CRC only after the data
        QByteArray localExtra;   // extra field of the local header
        QByteArray centralExtra; // extra field of the central directory entry
        QByteArray entryComment; // comment of the central directory entry
        int level = 6;           // deflate level
        int sameDataAs = -1;     // >= 0: nothing written of its own; the directory entry
                                 // points at that earlier entry's local header and data
        int insideDataOf = -1;   // >= 0: no local header of its own; the directory entry
                                 // points at the start of that earlier entry's data,
                                 // which must hold localBytes() of this entry
    };

    // Where the parts of one entry were written.
    struct Layout
    {
        int localHeader = 0;  // offset of the local header
        int dataStart = 0;    // first byte of the member's data
        int centralEntry = 0; // offset of the central directory entry
        int compressedSize = 0;
    };

    QList<Entry> entries;
    QByteArray comment;      // archive comment after the end record
    QList<Layout> layout;    // filled by build()
    int directoryOffset = 0; // filled by build()
    int endRecord = 0;       // filled by build()

    void add(const QByteArray &name, const QByteArray &data, int method = 8)
    {
        Entry e;
        e.name = name;
        e.data = data;
        e.method = method;
        entries.append(e);
    }

    static QByteArray deflateRaw(const QByteArray &data, int level = 6)
    {
        z_stream s{};
        deflateInit2(&s, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
        QByteArray out(int(deflateBound(&s, uLong(data.size()))), '\0');
        s.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
        s.avail_in = uInt(data.size());
        s.next_out = reinterpret_cast<Bytef *>(out.data());
        s.avail_out = uInt(out.size());
        deflate(&s, Z_FINISH);
        out.resize(int(s.total_out));
        deflateEnd(&s);
        return out;
    }

    // Appends the central directory entry named `name` for the data of `e`.
    static void writeCentral(QByteArray &central, Layout &l, const QByteArray &name, const Entry &e,
                             const QByteArray &body, quint32 crc, quint32 flags)
    {
        l.centralEntry = int(central.size()); // relative for now
        put32(central, 0x02014b50);
        put16(central, 0x031e);
        put16(central, 20);
        put16(central, flags);
        put16(central, quint32(e.method));
        put16(central, 0);
        put16(central, 0x21);
        put32(central, crc);
        put32(central, quint32(body.size()));
        put32(central, quint32(e.data.size()));
        put16(central, quint32(name.size()));
        put16(central, quint32(e.centralExtra.size()));
        put16(central, quint32(e.entryComment.size()));
        put16(central, 0);
        put16(central, 0);
        put32(central, 0);
        put32(central, quint32(l.localHeader));
        central += name;
        central += e.centralExtra;
        central += e.entryComment;
    }

    static void put16(QByteArray &b, quint32 v)
    {
        b.append(char(v & 0xff));
        b.append(char((v >> 8) & 0xff));
    }
    static void put32(QByteArray &b, quint32 v)
    {
        put16(b, v & 0xffff);
        put16(b, v >> 16);
    }
    static void set32(QByteArray &b, int at, quint32 v)
    {
        for (int i = 0; i < 4; ++i)
            b[at + i] = char((v >> (8 * i)) & 0xff);
    }
    static void set16(QByteArray &b, int at, quint32 v)
    {
        b[at] = char(v & 0xff);
        b[at + 1] = char((v >> 8) & 0xff);
    }

    // The local header, name and data of `e` as build() writes them.
    static QByteArray localBytes(const Entry &e)
    {
        ZipBuilder z;
        z.entries.append(e);
        const QByteArray archive = z.build();
        return archive.left(z.layout[0].dataStart + z.layout[0].compressedSize);
    }

    QByteArray build()
    {
        QByteArray out;
        QByteArray central;
        layout.clear();
        QList<QByteArray> bodies;
        QList<quint32> crcs;
        for (const Entry &own : entries) {
            // An entry that shares another's data describes that data.
            const Entry &e = own.sameDataAs >= 0 ? entries[own.sameDataAs] : own;
            if (own.sameDataAs >= 0) {
                bodies.append(bodies[own.sameDataAs]);
                crcs.append(crcs[own.sameDataAs]);
            } else {
                bodies.append(e.method == 8 ? deflateRaw(e.data, e.level) : e.data);
                crcs.append(
                    quint32(crc32(0, reinterpret_cast<const Bytef *>(e.data.constData()), uInt(e.data.size()))));
            }
            const QByteArray &body = bodies.last();
            const quint32 crc = crcs.last();
            const quint32 flags = (e.descriptor ? 0x8 : 0) | 0x800;
            Layout l;
            if (own.sameDataAs >= 0 || own.insideDataOf >= 0) {
                const Layout &at = own.sameDataAs >= 0 ? layout[own.sameDataAs] : layout[own.insideDataOf];
                l.localHeader = own.sameDataAs >= 0 ? at.localHeader : at.dataStart;
                l.dataStart = own.sameDataAs >= 0 ? at.dataStart
                                                  : l.localHeader + 30 + int(e.name.size()) + int(e.localExtra.size());
                l.compressedSize = int(body.size());
                writeCentral(central, l, own.name, e, body, crc, flags);
                layout.append(l);
                continue;
            }
            l.localHeader = int(out.size());
            put32(out, 0x04034b50);
            put16(out, 20);
            put16(out, flags);
            put16(out, quint32(e.method));
            put16(out, 0);
            put16(out, 0x21);
            put32(out, e.descriptor ? 0 : crc);
            put32(out, e.descriptor ? 0 : quint32(body.size()));
            put32(out, e.descriptor ? 0 : quint32(e.data.size()));
            put16(out, quint32(e.name.size()));
            put16(out, quint32(e.localExtra.size()));
            out += e.name;
            out += e.localExtra;
            l.dataStart = int(out.size());
            l.compressedSize = int(body.size());
            out += body;
            if (e.descriptor) {
                put32(out, 0x08074b50);
                put32(out, crc);
                put32(out, quint32(body.size()));
                put32(out, quint32(e.data.size()));
            }
            writeCentral(central, l, e.name, e, body, crc, flags);
            layout.append(l);
        }
        directoryOffset = int(out.size());
        for (Layout &l : layout)
            l.centralEntry += directoryOffset;
        out += central;
        endRecord = int(out.size());
        put32(out, 0x06054b50);
        put16(out, 0);
        put16(out, 0);
        put16(out, quint32(entries.size()));
        put16(out, quint32(entries.size()));
        put32(out, quint32(central.size()));
        put32(out, quint32(directoryOffset));
        put16(out, quint32(comment.size()));
        out += comment;
        return out;
    }
};
