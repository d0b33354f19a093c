/*
 * Builds two texts about the machine: one that describes its hardware, system and libraries, and
 * one read anew at each call for its present load. Both take their figures from /proc through the
 * same small helpers. A file or name that is not there gives empty text, so a field turns out
 * blank or "0 MB" and the benchmark goes on.
 */
#include "MachineConditions.h"

#include <QFile>
#include <QStringList>
#include <QSysInfo>
#include <QtGlobal>

#include <curl/curl.h>
#include <openssl/crypto.h>

#include <thread>

namespace {

// Reads to the end without asking for the size, since /proc files report a size of zero.
QString fileText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// The value of the first "name: value" line of a /proc file, or empty.
QString procValue(const QString& path, const QString& name) {
    // The first match is enough: cpuinfo repeats "model name" for each logical core. Names are
    // trimmed because a tab may stand before the colon.
    for (const QString& line : fileText(path).split(QLatin1Char('\n'))) {
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon > 0 && line.left(colon).trimmed() == name)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

// Takes the number before the unit and rounds down: "2047 kB" gives "1 MB", empty text "0 MB".
QString megabytes(const QString& kilobytesText) {
    return QStringLiteral("%1 MB").arg(kilobytesText.section(QLatin1Char(' '), 0, 0).toLongLong() / 1024);
}

}  // namespace

QString machineDescription() {
#ifdef NDEBUG
    const QString build = QStringLiteral("optimised (NDEBUG)");
#else
    const QString build = QStringLiteral("debug");
#endif
    // The Qt, curl and OpenSSL calls name the libraries loaded at run time, which may differ from
    // the headers compiled against.
    return QStringList{
        QStringLiteral("CPU: %1, %2 logical cores")
            .arg(procValue(QStringLiteral("/proc/cpuinfo"), QStringLiteral("model name")))
            .arg(std::thread::hardware_concurrency()),
        QStringLiteral("Memory: %1 total")
            .arg(megabytes(procValue(QStringLiteral("/proc/meminfo"), QStringLiteral("MemTotal")))),
        QStringLiteral("System: %1, kernel %2").arg(QSysInfo::prettyProductName(), QSysInfo::kernelVersion()),
        QStringLiteral("Libraries: Qt %1, %2, %3")
            .arg(QString::fromLatin1(qVersion()), QString::fromLatin1(curl_version()),
                 QString::fromLatin1(OpenSSL_version(OPENSSL_VERSION))),
        QStringLiteral("Build: %1, compiler %2").arg(build, QString::fromLatin1(__VERSION__)),
    }
        .join(QLatin1Char('\n'));
}

QString momentConditions() {
    const QStringList load = fileText(QStringLiteral("/proc/loadavg")).split(QLatin1Char(' '));
    const QString available = megabytes(procValue(QStringLiteral("/proc/meminfo"), QStringLiteral("MemAvailable")));
    // A normal line such as "0.52 0.58 0.59 3/1234 5678" has five fields, of which four are used.
    // An unreadable file splits into one empty field and leaves just the memory.
    if (load.size() < 4)
        return QStringLiteral("memory available %1").arg(available);
    return QStringLiteral("load average %1 %2 %3, runnable/total tasks %4, memory available %5")
        .arg(load[0], load[1], load[2], load[3], available);
}
