/*
 * Parses a run's record into a TRunRecord, and holds the escaping and the time format the recorder
 * writes with. read() cuts the file into lines and the lines into fields, and folds them in file
 * order; facts about a list name its address by number, so the address lines have to come before
 * them. A file that cannot be read, a wrong first line or a missing results name ends in a
 * TFailure, while a bad address number only loses its own line.
 */
#include "collections/TRunRecord.h"

#include "platform/TFailure.h"
#include "platform/Trim.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

[[noreturn]] void notARecord(const QString& path, const QString& why) {
    throw TFailure(QStringLiteral("Файл сведений о сборе %1 не прочитан: %2").arg(QDir::toNativeSeparators(path), why));
}

// Gives -1 for a field that is absent, is no number or lies outside the addresses read so far, so
// the callers can index without a further check. With two addresses, 0 and 1 pass and 2 does not.
int indexField(const QStringList& fields, int at, int count) {
    bool ok = false;
    const int index = fields.value(at).toInt(&ok, 10);
    return ok && index >= 0 && index < count ? index : -1;
}

QDateTime timeField(const QString& text) { return QDateTime::fromString(text, Qt::ISODateWithMs); }

}  // namespace

namespace RunRecordLines {

QString escape(const QString& text) {
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar character : text) {
        switch (character.unicode()) {
        case '\\': escaped += QStringLiteral("\\\\"); break;
        case '\t': escaped += QStringLiteral("\\t"); break;
        case '\n': escaped += QStringLiteral("\\n"); break;
        case '\r': escaped += QStringLiteral("\\r"); break;
        default: escaped += character;
        }
    }
    return escaped;
}

// Goes left to right and takes the character after a backslash together with it, so an escaped
// backslash followed by t comes back as a backslash and t, not as a tab. Replacing the escapes one
// kind after another would mix these up. A single backslash at the very end is kept, and an
// unknown escape gives its second character.
QString unescape(const QString& text) {
    QString plain;
    plain.reserve(text.size());
    for (qsizetype at = 0; at < text.size(); ++at) {
        const QChar character = text.at(at);
        if (character != QLatin1Char('\\') || at + 1 == text.size()) {
            plain += character;
            continue;
        }
        switch (text.at(++at).unicode()) {
        case 't': plain += QLatin1Char('\t'); break;
        case 'n': plain += QLatin1Char('\n'); break;
        case 'r': plain += QLatin1Char('\r'); break;
        default: plain += text.at(at);
        }
    }
    return plain;
}

// Written in UTC, so that the text names the same moment when the record is read under another
// time zone.
QString timeText(const QDateTime& time) { return time.toUTC().toString(Qt::ISODateWithMs); }

}  // namespace RunRecordLines

// Only the last suffix goes: data.7.csv gives data.7.run.txt.
QString TRunRecord::pathFor(const QString& resultsPath) {
    const QFileInfo results(resultsPath);
    return results.dir().filePath(results.completeBaseName() + QStringLiteral(".run.txt"));
}

TRunRecord TRunRecord::read(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        notARecord(path, file.errorString());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        notARecord(path, file.errorString());
    QList<QByteArray> lines = bytes.split('\n');
    // Whatever follows the last line end was being written when the run ended.
    lines.removeLast();
    // The list is empty here for an empty file or one without a line end, so that test must come
    // before constFirst().
    if (lines.isEmpty() || lines.constFirst() != QByteArray(RunRecordLines::kMagic))
        notARecord(path, QStringLiteral("это не файл сведений о сборе этой программы"));

    TRunRecord record;
    record.path = path;
    for (qsizetype number = 1; number < lines.size(); ++number) {
        // The split comes before the unescaping: an escaped tab inside a name becomes a real one
        // only afterwards and cannot break the field in two.
        QStringList fields = QString::fromUtf8(lines.at(number)).split(QLatin1Char('\t'));
        for (QString& field : fields)
            field = RunRecordLines::unescape(field);
        const QString key = fields.constFirst();
        // Taken anew for each line, since address lines make the list grow.
        const int count = static_cast<int>(record.addresses.size());
        // Lines of a later format that this one does not know are left out.
        if (key == QStringLiteral("results")) {
            record.resultsName = fields.value(1);
        } else if (key == QStringLiteral("kind")) {
            record.kind = fields.value(1) == QStringLiteral("check") ? TResultsKind::Check : TResultsKind::Collection;
        } else if (key == QStringLiteral("continues")) {
            record.continues.append(fields.value(1));
        } else if (key == QStringLiteral("started")) {
            record.started = timeField(fields.value(1));
        } else if (key == QStringLiteral("address")) {
            record.addresses.push_back({fields.value(1), {}, std::nullopt, {}});
        } else if (key == QStringLiteral("sro")) {
            if (const int index = indexField(fields, 1, count); index >= 0)
                record.addresses[index].sroNames.append(fields.value(2));
        } else if (key == QStringLiteral("missing")) {
            if (const int index = indexField(fields, 1, count); index >= 0)
                record.addresses[index].missingLinks.append(fields.value(2));
        } else if (key == QStringLiteral("finished")) {
            // Any word other than read counts as not read to the end. Should an address have two
            // such lines, the later one holds.
            if (const int index = indexField(fields, 1, count); index >= 0)
                record.addresses[index].readToEnd = fields.value(2) == QStringLiteral("read");
        } else if (key == QStringLiteral("stopped")) {
            record.stopped = true;
        } else if (key == QStringLiteral("ended")) {
            // Set even when the time does not parse: the line alone says that the run ended.
            // lastHeard() checks the time for validity and falls back on the file's own.
            record.ended = timeField(fields.value(1));
            record.rowsWritten = fields.value(2).toInt();
            record.failures = fields.value(3).toInt();
        }
    }
    if (record.resultsName.isEmpty())
        notARecord(path, QStringLiteral("в нём не назван файл результатов"));
    return record;
}

QStringList TRunRecord::addressSet() const {
    QStringList set;
    for (const TAddressRecord& address : addresses) {
        if (const QString text = Trim(address.address); !text.isEmpty())
            set.append(text);
    }
    // Sorting brings repeats together, which unique() needs, and makes two sets comparable with ==
    // whatever order the addresses were entered in.
    std::sort(set.begin(), set.end());
    set.erase(std::unique(set.begin(), set.end()), set.end());
    return set;
}

QDateTime TRunRecord::lastHeard() const {
    if (ended && ended->isValid())
        return *ended;
    return QFileInfo(path).lastModified();
}

// Compares the text exactly, without trimming. The pointer leads into addresses and is good only
// while the record lives and that vector is not changed; null means no such address.
const TAddressRecord* TRunRecord::address(const QString& text) const {
    for (const TAddressRecord& address : addresses) {
        if (address.address == text)
            return &address;
    }
    return nullptr;
}
