// Writes Athena project files in their published forms for the reader's
// tests and fuzz seeds: the Perl data dump Athena writes (a header comment,
// per group $old_group, @args, @x, @y, more arrays and "[record]", then the
// journal, plot features and "1;") and the JSON form, plain or gzip-
// compressed. Every value is written as the test gives it, so that a test
// can write any text a real or a damaged file holds.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QPointF>

#include <zlib.h>

#include <cstring>

struct AthenaBuilder
{
    struct Group
    {
        QByteArray record; // $old_group
        QList<QPair<QByteArray, QByteArray>>
            args;              // @args: keys and values as written ("'Fe foil'", "1", "undef", "[]")
        QList<QPointF> points; // @x and @y, each value written as '%.17g'
        bool arrays = true;    // false: no @x and no @y
        QByteArray extra;      // more statements inside the record ("@i0 = ('1','2');")
    };

    QList<Group> groups;
    QByteArray header = "# Athena project file -- Demeter version 0.9.26\n"
                        "# This file created at 2016-10-03T06:39:09\n"
                        "# Using Demeter 0.9.26 with perl 5.024000 and using Larch 0 on darwin\n\n";
    QByteArray trailer = "@journal = ('a note, with \"quotes\" and a \\'quote\\'');\n\n"
                         "%plot_features = ('c0' => 'blue','e_mu' => 'm','kw' => '2');\n\n"
                         "@indicator = (0,['',' ',' '],['',' ',' ']);\n\n"
                         "%lcf_data = ();\n\n1;\n\n# Local Variables:\n# truncate-lines: t\n# End:\n";

    // A group of label `label` (written in single quotes), with the flags of
    // a mu(E) record and its energy shift (append to `args` for more).
    static Group muGroup(const QByteArray &record, const QByteArray &label, const QList<QPointF> &points,
                         double eshiftEv = 0.0)
    {
        Group g;
        g.record = record;
        g.args = {{"label", quoted(label)},
                  {"bkg_eshift", "'" + QByteArray::number(eshiftEv, 'g', 17) + "'"},
                  {"is_xmu", "1"},
                  {"is_chi", "0"},
                  {"is_merge", "''"},
                  {"titles", "[]"},
                  {"xdi_beamline", "{'name' => {'name' => {}}}"},
                  {"bkg_stan", "undef"}};
        g.points = points;
        return g;
    }

    // `text` in single quotes, with \ and ' escaped as Perl writes them.
    static QByteArray quoted(const QByteArray &text)
    {
        QByteArray out = "'";
        for (char c : text) {
            if (c == '\\' || c == '\'')
                out += '\\';
            out += c;
        }
        return out + "'";
    }

    static QByteArray list(const QList<QByteArray> &items)
    {
        QByteArray out = "(";
        for (qsizetype i = 0; i < items.size(); ++i)
            out += (i ? "," : "") + items.at(i);
        return out + ")";
    }

    // One coordinate of every point, each in `quote`s.
    static QList<QByteArray> values(const QList<QPointF> &points, qreal (QPointF::*coordinate)() const, char quote)
    {
        QList<QByteArray> out;
        for (const QPointF &p : points)
            out << quote + number((p.*coordinate)()) + quote;
        return out;
    }

    // Enough digits to read back as the same double.
    static QByteArray number(double v) { return QByteArray::number(v, 'g', 17); }

    QByteArray perl() const
    {
        QByteArray out = header;
        for (const Group &g : groups) {
            out += "$old_group = " + quoted(g.record) + ";\n";
            QList<QByteArray> args;
            for (const auto &a : g.args)
                args << quoted(a.first) << a.second;
            out += "@args = " + list(args) + ";\n";
            if (g.arrays)
                out += "@x = (" + values(g.points, &QPointF::x, '\'').join(",") + ");\n@y = (" +
                    values(g.points, &QPointF::y, '\'').join(",") + ");\n";
            out += g.extra;
            out += "[record]   # create object and set arrays in ifeffit\n\n";
        }
        return out + trailer;
    }

    // The JSON form: values of @args written as JSON strings (quotes and
    // the outer brackets of Perl values dropped, lists and hashes as empty
    // ones), arrays as lists of strings.
    QByteArray json() const
    {
        QByteArray out = "{\"_____emacs_mode\": \"-*- mode: json; truncate-lines: t -*-\",\n"
                         "\"_____header1\": \"# Athena project file -- Demeter version 0.9.26\",\n"
                         "\"_____header2\": \"# This file created at 2018-04-29T14:56:25\",\n"
                         "\"_____header3\": \"# Using Demeter 0.9.26 with perl 5.026001\",\n";
        QList<QByteArray> order;
        for (const Group &g : groups) {
            order << "\"" + g.record + "\"";
            QList<QByteArray> args;
            for (const auto &a : g.args)
                args << "\"" + a.first + "\": " + jsonValue(a.second);
            out += "\"" + g.record + "\": {\"args\": {" + args.join(", ") + "}";
            if (g.arrays)
                out += ",\n  \"x\": [" + values(g.points, &QPointF::x, '"').join(", ") + "],\n  \"y\": [" +
                    values(g.points, &QPointF::y, '"').join(", ") + "]";
            out += "},\n";
        }
        return out + "\"_____journal\": [],\n\"_____order\": [" + order.join(", ") + "]}\n";
    }

    static QByteArray jsonValue(const QByteArray &perlValue)
    {
        if (perlValue == "undef")
            return "null";
        if (perlValue.startsWith('[') || perlValue.startsWith('{'))
            return perlValue.startsWith('[') ? "[]" : "{}";
        QByteArray text = perlValue;
        if (text.startsWith('\'') && text.endsWith('\'') && text.size() >= 2)
            text = text.mid(1, text.size() - 2).replace("\\'", "'").replace("\\\\", "\\");
        return "\"" + text.replace("\\", "\\\\").replace("\"", "\\\"") + "\"";
    }

    // `bytes` as a gzip file (one member).
    static QByteArray gzip(const QByteArray &bytes)
    {
        z_stream z;
        std::memset(&z, 0, sizeof z);
        deflateInit2(&z, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
        QByteArray out(int(deflateBound(&z, uLong(bytes.size()))), '\0');
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.constData()));
        z.avail_in = uInt(bytes.size());
        z.next_out = reinterpret_cast<Bytef *>(out.data());
        z.avail_out = uInt(out.size());
        deflate(&z, Z_FINISH);
        out.resize(qsizetype(z.total_out));
        deflateEnd(&z);
        return out;
    }
};
