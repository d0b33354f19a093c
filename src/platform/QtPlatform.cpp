#include "platform/QtPlatform.h"

#include "platform/Platform.h"

#include <QDir>
#include <QLocale>
#include <QRegularExpression>

void keepRegularExpressionsInterpreted() {
#ifdef _WIN32
    // Qt reads it once, at the first pattern it compiles.
    qputenv("QT_ENABLE_REGEXP_JIT", "0");
#endif
}

QString programFolder() { return QString::fromStdString(executableFolder()); }

namespace {
// The long time format of the system locale, without its time-zone name: the
// log needs the wall-clock time only.
QString longTimeFormatWithoutZone() {
    QString format = QLocale::system().timeFormat(QLocale::LongFormat);
    format.remove(QRegularExpression(QStringLiteral("\\s*t+\\s*")));
    return format.trimmed();
}
}  // namespace

QString timestamp(const QDateTime& moment) {
    const QLocale locale = QLocale::system();
    const QString date = locale.toString(moment.date(), QLocale::ShortFormat);
    const QTime time = moment.time();
    if (time.hour() == 0 && time.minute() == 0 && time.second() == 0) {
        return date;
    }
    return date + QLatin1Char(' ') + locale.toString(time, longTimeFormatWithoutZone());
}

QString timestampNow() { return timestamp(QDateTime::currentDateTime()); }

qint32 tickCountAsSigned() { return static_cast<qint32>(tickCount()); }

TShellOpenOutcome shellOpenFile(const QString& path) {
    return shellOpenDocument(QDir::toNativeSeparators(path).toStdString());
}

void shellShowInFolder(const QString& path) { shellShowInFolder(QDir::toNativeSeparators(path).toStdString()); }

void shellOpenUrl(const QString& url) { shellOpen(url.toStdString()); }
