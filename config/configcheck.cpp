/*
 * Checks the settings that came from configuration files and words a message for each one that
 * does not pass. A table pairs an upper-case key with a check, which returns an empty string for a
 * good value and otherwise the reason and the replacement. configProblems starts from the problems
 * met while reading, then looks up the settings in the order made and appends its own findings.
 * The checks change no value: the code that reads a setting applies the fallback itself, so ranges
 * and fallback texts here must be kept in step with it.
 */
#include "config/configcheck.h"

#include "comLib/textutil.h"

#include <QRegularExpression>
#include <QUrl>

#include <climits>
#include <cmath>
#include <functional>

namespace {

// Why a value fails its key's check, and what is used instead; empty when
// it passes.
using Check = std::function<QString(const ConfigSetting &)>;

// A rule with a null check marks a key that is known but takes any value. That differs from having
// no rule, which makes the key unknown.
struct KeyRule
{
    const char *key; // upper case
    Check check;     // none: any value
};

// Accepts decimal digits only, so "0x10" and "1.5" fail, as does a number beyond 64 bits. On
// failure n is 0, which means callers must test the result before they look at n.
bool toInteger(const QString &text, qint64 &n)
{
    bool ok = false;
    n = text.trimmed().toLongLong(&ok, 10);
    return ok;
}

// Both bounds are allowed values. The returned check lives on in the static table, so it captures
// its arguments by copy. With bounds 1 and INT_MAX, a value of 0 gives "0 is not a whole number
// from 1 to 2147483647", followed by the fallback text.
Check integerIn(qint64 low, qint64 high, const QString &fallback)
{
    return [=](const ConfigSetting &s) -> QString {
        qint64 n = 0;
        if (toInteger(s.value, n) && n >= low && n <= high)
            return QString();
        return QStringLiteral("%1 is not a whole number from %2 to %3: %4")
            .arg(s.value)
            .arg(low)
            .arg(high)
            .arg(fallback);
    };
}

Check numberIn(double low, double high, bool whole, const QString &fallback)
{
    return [=](const ConfigSetting &s) -> QString {
        bool ok = false;
        const double v = s.value.trimmed().toDouble(&ok);
        // With `whole` set, the value is compared with its floor, not its spelling: "3.0" passes
        // as 3, while "2.5" has the floor 2 and fails.
        if (ok && std::isfinite(v) && v >= low && v <= high && (!whole || v == std::floor(v)))
            return QString();
        return QStringLiteral("%1 is not a%2 number from %3 to %4: %5")
            .arg(s.value, whole ? QStringLiteral(" whole") : QString())
            .arg(low)
            .arg(high)
            .arg(fallback);
    };
}

// There is no upper bound, so the finite test matters: "inf" is parsed as a number and would pass
// the comparison with 0.
QString alignmentBound(const ConfigSetting &s)
{
    bool ok = false;
    const double v = s.value.trimmed().toDouble(&ok);
    return ok && std::isfinite(v) && v >= 0
        ? QString()
        : QStringLiteral("%1 is not a number of 0 eV or more: 20 is used").arg(s.value);
}

// The number of downloads at a time: the spin box takes what is not an
// integer as 0 and keeps every value within 1 to 10.
QString downloadsAtATime(const ConfigSetting &s)
{
    qint64 n = 0;
    if (!toInteger(s.value, n))
        return QStringLiteral("%1 is not a whole number from 1 to 10: 1 is used").arg(s.value);
    if (n < 1)
        return QStringLiteral("%1 is below 1: 1 is used").arg(n);
    if (n > 10)
        return QStringLiteral("%1 is above 10: 10 is used").arg(n);
    return QString();
}

// The first name doubles as the fallback in the message, so the order of the names matters and the
// list must not be empty. Case and surrounding blanks are ignored.
Check choiceOf(const QStringList &names)
{
    return [=](const ConfigSetting &s) -> QString {
        const QString v = s.value.trimmed();
        for (const QString &name : names)
            if (v.compare(name, Qt::CaseInsensitive) == 0)
                return QString();
        return QStringLiteral("%1 is not one of %2: %3 is used")
            .arg(v, names.join(QStringLiteral(", ")), names.first());
    };
}

QString switchValue(const ConfigSetting &s)
{
    qint64 n = 0;
    // The result of toInteger has to be tested first. A word such as "yes" leaves n at 0 and would
    // otherwise pass as a valid 0.
    if (toInteger(s.value, n) && (n == 0 || n == 1))
        return QString();
    return QStringLiteral("%1 is not 0 or 1: the button is not shown").arg(s.value);
}

// REMEMBER_WINDOW: only 0 turns the window's memory off.
QString rememberSwitch(const ConfigSetting &s)
{
    qint64 n = 0;
    if (toInteger(s.value, n) && (n == 0 || n == 1))
        return QString();
    return QStringLiteral("%1 is not 0 or 1: the window is remembered").arg(s.value);
}

QString language(const ConfigSetting &s)
{
    const QString v = s.value.trimmed();
    if (v.compare(QLatin1String("English"), Qt::CaseInsensitive) == 0 ||
        v.compare(QLatin1String("Japanese"), Qt::CaseInsensitive) == 0)
        return QString();
    return QStringLiteral("%1 is neither English nor Japanese: the interface is Japanese").arg(v);
}

QString dataFolder(const ConfigSetting &s)
{
    return s.value.trimmed().isEmpty() ? QStringLiteral("no folder named: Kestix in the current folder is used")
                                       : QString();
}

// Prepares the address with the same steps as repositoryUrl in config/config.cpp. If one of them
// changes, the other must too, or the message no longer tells which address is used.
QString repository(const ConfigSetting &s)
{
    QString url = s.value.trimmed();
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return isRepositoryUrl(url) ? QString()
                                : QStringLiteral("%1 is not an http or https address of a host: %2 is used")
                                      .arg(s.value, QLatin1String(defaultRepositoryUrl));
}

// A symbol is tested by its shape alone, one to three Latin letters, and is not looked up in a
// list of elements. Numbers must lie from 1 to 118, so "0" and "119" are reported.
QString element(const ConfigSetting &s)
{
    static const QRegularExpression symbol(QStringLiteral("^[A-Za-z]{1,3}$"));
    const QString v = s.value.trimmed();
    qint64 z = 0;
    if (symbol.match(v).hasMatch() || (toInteger(v, z) && z >= 1 && z <= 118))
        return QString();
    return QStringLiteral("%1 is not an element symbol or an atomic number from 1 to 118: no element is chosen")
        .arg(s.value);
}

// Fractions such as 1.5 pass, and the upper bound is one day. The lower bound comes from a
// constant while the message spells out 1, so a change of the constant needs a change of the text.
QString stallTimeout(const ConfigSetting &s)
{
    bool ok = false;
    const double seconds = s.value.trimmed().toDouble(&ok);
    if (ok && seconds >= kMinStallTimeoutSeconds && seconds <= 86400.0)
        return QString();
    return QStringLiteral("%1 is not a number of seconds from 1 to 86400: 60 is used").arg(s.value);
}

// CACHE: anything but 0 keeps the cache on, so a value that is neither is said.
QString cacheSwitch(const ConfigSetting &s)
{
    qint64 n = 0;
    if (toInteger(s.value, n) && (n == 0 || n == 1))
        return QString();
    return QStringLiteral("%1 is not 0 or 1: the cache is on").arg(s.value);
}

QString cacheFolder(const ConfigSetting &s)
{
    return s.value.trimmed().isEmpty() ? QStringLiteral("no folder named: the user's cache folder is used") : QString();
}

// The value is not trimmed: metaNames takes it as written, so a name of blanks counts as given.
QString memberName(const ConfigSetting &s)
{
    return s.value.isEmpty() ? QStringLiteral("no member name given") : QString();
}

// "id" of a META_ line: an integer (else layout 0, as the rules take it);
// a layout outside 0 to 3 names none.
QString layoutIdProblem(const QString &id)
{
    qint64 n = 0;
    // toInteger reads 64 bits but the rules store an int. An id of 3000000000 parses here, yet
    // toIntOrZero turns it into 0, so it is reported as no integer.
    if (!toInteger(id, n) || n < INT_MIN || n > INT_MAX)
        return QStringLiteral("the layout id %1 is not an integer: taken as layout 0").arg(id);
    if (n < 0 || n > 3)
        return QStringLiteral("layout %1 is none of the layouts 0 to 3: the works it names get no data name").arg(n);
    return QString();
}

// Works on the rest of the line, because the value holds only its first item. The items are taken
// in the same order as in deriveMetaSettings: id, path, pattern. Several faults of one line are
// joined into a single message.
QString metaRule(const ConfigSetting &s)
{
    QString id, path, pattern;
    takeItem(takeItem(takeItem(s.rest, id), path), pattern);
    QStringList problems;
    const QString idProblem = layoutIdProblem(id);
    if (!idProblem.isEmpty())
        problems << idProblem;
    if (path.isEmpty())
        problems << QStringLiteral("no JSON path: the rule recognises nothing");
    // An empty pattern is a valid expression that matches every string, so it needs its own
    // message. Without a path that message is left out, since the rule recognises nothing anyway.
    const QRegularExpression re(pattern);
    if (!re.isValid())
        problems << QStringLiteral("the regular expression %1 is not valid (%2): the rule recognises nothing")
                        .arg(pattern, re.errorString());
    else if (pattern.isEmpty() && !path.isEmpty())
        problems << QStringLiteral("no regular expression: the rule takes every string at %1").arg(path);
    return problems.join(QStringLiteral("; "));
}

QString metaTypeName(const ConfigSetting &s)
{
    QString id, name;
    takeItem(takeItem(s.rest, id), name);
    QStringList problems;
    const QString idProblem = layoutIdProblem(id);
    if (!idProblem.isEmpty())
        problems << idProblem;
    if (name.isEmpty())
        problems << QStringLiteral("no display name");
    return problems.join(QStringLiteral("; "));
}

// Up to 2^40 MiB: far beyond any machine, and the bytes still fit.
constexpr qint64 kMostMiB = qint64(1) << 40;

// Built once, on the first call, and never changed, so the pointers ruleOf returns stay valid.
// Keys must be written in upper case, because the look-up compares them exactly with an upper-case
// key. A new setting needs a row here, or a file line that uses it is reported as unknown. INCLUDE
// has no row because the file reader acts on it without storing it.
const QList<KeyRule> &keyRules()
{
    static const QList<KeyRule> rules = {
        // Command-line options (a file line may set them too).
        {"-C", nullptr},
        {"-CONFIG", nullptr},
        {"-E", nullptr},
        {"-J", nullptr},
        {"LANG", language},
        {"DATA_DIR", dataFolder},
        {"REPOSITORY_URL", repository},
        {"ELEMENT_NAME", element},
        {"MAG_GET_WORK_AT_A_TIME", downloadsAtATime},
        {"ENABLE_SAVE_META", switchValue},
        {"ENABLE_SAVE_DATA", switchValue},
        {"ENABLE_SAVE_MUTE", switchValue},
        {"REMEMBER_WINDOW", rememberSwitch},
        {"META_JSON_NAME", memberName},
        {"META_ID_TAG", metaRule},
        {"META_TYPE_NAME", metaTypeName},
        {"STALL_TIMEOUT", stallTimeout},
        {"MEMBER_MEMORY_LIMIT_MB", integerIn(0, kMostMiB, QStringLiteral("1024 is used"))},
        {"DOWNLOAD_MEMORY_LIMIT_MB", integerIn(1, kMostMiB, QStringLiteral("2048 is used"))},
        {"MAX_WORKS_PER_SEARCH", integerIn(1, INT_MAX, QStringLiteral("10000 is used"))},
        // The download cache (cache/downloadcache.cpp reads them).
        {"CACHE", cacheSwitch},
        {"CACHE_DIR", cacheFolder},
        {"CACHE_MAX_MB", integerIn(0, kMostMiB, QStringLiteral("2048 is used"))},
        // The window's fit (the same ranges as spectrum/fitsettings.cpp; at
        // most kLcfMaxComponents, 6, references per combination).
        {"FIT_FROM_EV", numberIn(-1000, 1000, false, QStringLiteral("-20 is used"))},
        {"FIT_TO_EV", numberIn(-1000, 1000, false, QStringLiteral("80 is used"))},
        {"FIT_MAX_COMPONENTS", numberIn(1, 6, true, QStringLiteral("3 is used"))},
        {"FIT_MAX_SHIFT_EV", numberIn(0, 100, false, QStringLiteral("3 is used"))},
        {"FIT_SUM", choiceOf({QStringLiteral("one"), QStringLiteral("free")})},
        {"READ_COLUMNS", choiceOf({QStringLiteral("labels"), QStringLiteral("first-two")})},
        {"NORMALISATION", choiceOf({QStringLiteral("adaptive"), QStringLiteral("fallback"), QStringLiteral("strict")})},
        {"EDGE_NAMING", choiceOf({QStringLiteral("preferred"), QStringLiteral("lowest")})},
        {"ALIGN_MAX_SHIFT", alignmentBound},
        {"ALIGNMENT", choiceOf({QStringLiteral("first-peak"), QStringLiteral("derivative")})},
        {"SIMILARITY", choiceOf({QStringLiteral("angle"), QStringLiteral("centred"), QStringLiteral("centered")})},
    };
    return rules;
}

const KeyRule *ruleOf(const QString &upperKey)
{
    for (const KeyRule &r : keyRules())
        if (upperKey == QLatin1String(r.key))
            return &r;
    return nullptr;
}

} // namespace

// A port or a path after the host is accepted. An empty text fails, as does another scheme or an
// address without a host.
bool isRepositoryUrl(const QString &url)
{
    const QUrl u(url, QUrl::StrictMode);
    const QString scheme = u.scheme().toLower();
    return u.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !u.host().isEmpty();
}

QStringList knownConfigKeys()
{
    QStringList keys;
    for (const KeyRule &r : keyRules())
        keys << QLatin1String(r.key);
    return keys;
}

// Goes through the full history, not just the latest values, so a bad line is reported even when a
// later line replaces it.
QList<ConfigProblem> configProblems(const Config &cfg)
{
    QList<ConfigProblem> problems = cfg.readProblems();
    for (const ConfigSetting &s : cfg.settings()) {
        if (s.file.isEmpty())
            continue; // options of the command line are the program's own to check
        const KeyRule *rule = ruleOf(s.key.toUpper());
        if (!rule) {
            problems.append({s.file, s.line, s.key, QStringLiteral("unknown key: no program reads it, ignored")});
            continue;
        }
        // Calling an empty std::function would throw, so keys that take any value have to be
        // skipped here.
        if (!rule->check)
            continue;
        const QString message = rule->check(s);
        if (!message.isEmpty())
            problems.append({s.file, s.line, s.key, message});
    }
    return problems;
}
