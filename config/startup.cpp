#include "config/startup.h"

#include "config/config.h"

#include <QFileInfo>
#include <QLibraryInfo>

const char *const japaneseCatalog = ":kestixXAFS_ja_JP";
const char *const qtJapaneseCatalog = "qtbase_ja";

QString qtCatalogFolder()
{
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}

QString executableBaseName(const QString &argv0)
{
    const QString name = QFileInfo(argv0).fileName();
    const int dot = name.indexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

bool wantsJapanese(const Config &cfg, const QString &baseName)
{
    bool japanese = true;
    if (cfg.hasUpperKey(QStringLiteral("lang")))
        japanese = cfg.value(QStringLiteral("lang")).compare(QLatin1String("English"), Qt::CaseInsensitive) != 0;

    const QString appName = QStringLiteral("kestixXAFS");
    if (baseName.startsWith(appName) && baseName.size() == appName.size() + 1) {
        const QChar last = baseName.back();
        if (last == QLatin1Char('j'))
            japanese = true;
        else if (last == QLatin1Char('e'))
            japanese = false;
    }
    if (cfg.hasKey(QStringLiteral("-e")))
        japanese = false;
    if (cfg.hasKey(QStringLiteral("-j")))
        japanese = true;
    return japanese;
}
