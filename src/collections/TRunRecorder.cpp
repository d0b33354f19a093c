/*
 * Writes a run's record as the run goes on. The constructor puts down the heading and the numbered
 * addresses, then opens the file for appending, and each later event becomes one line through
 * append(). The first failure goes to the log and silences the recorder: later facts are dropped
 * without another message.
 */
#include "collections/TRunRecorder.h"

#include "collections/TRunRecord.h"
#include "platform/Trim.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

TRunRecorder::TRunRecorder(const QString& resultsPath, const QStringList& addressLines, const QStringList& continues,
                           const QDateTime& started, std::function<void(const QString&)> log, TResultsKind kind)
    : m_path(TRunRecord::pathFor(resultsPath)), m_file(m_path), m_log(std::move(log)) {
    QStringList lines{QString::fromLatin1(RunRecordLines::kMagic),
                      QStringLiteral("results\t") + RunRecordLines::escape(QFileInfo(resultsPath).fileName())};
    if (kind == TResultsKind::Check)
        lines.append(QStringLiteral("kind\tcheck"));
    for (const QString& earlier : continues)
        lines.append(QStringLiteral("continues\t") + RunRecordLines::escape(earlier));
    lines.append(QStringLiteral("started\t") + RunRecordLines::timeText(started));
    for (const QString& line : addressLines) {
        const QString address = Trim(line);
        if (address.isEmpty() || m_addresses.contains(address))
            continue;
        // The number is the count before the insertion, so it starts at 0. Blank lines and repeats
        // take none: the lines a, blank, a, b give a 0 and b 1. TRunRecord::read() numbers the
        // address lines by their order, so a number must be given exactly when a line is written.
        m_addresses.insert(address, static_cast<int>(m_addresses.size()));
        lines.append(QStringLiteral("address\t") + RunRecordLines::escape(address));
    }
    // The first lines go in whole or not at all; later facts are appended.
    QSaveFile first(m_path);
    if (!first.open(QIODevice::WriteOnly)) {
        fail(first.errorString());
        return;
    }
    first.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    // A failed write above shows up here too: commit() then refuses and leaves a file already at
    // that path as it was.
    if (!first.commit()) {
        fail(first.errorString());
        return;
    }
    // Opened only after commit(), which puts a new file in place under this path; a handle opened
    // sooner could not be relied on to lead to it. Unbuffered, so that a line does not wait in the
    // program's memory and get lost if the run is killed.
    if (!m_file.open(QIODevice::Append | QIODevice::Unbuffered))
        fail(m_file.errorString());
}

TRunRecorder::~TRunRecorder() = default;

void TRunRecorder::sroSeen(const QString& address, const QString& sroName) {
    // Rows of one list mostly carry one name: the common case compares two texts.
    if (address == m_lastAddress && sroName == m_lastSroName)
        return;
    // Kept even for an address the record does not have, so that its next row leaves at the first
    // test as well.
    m_lastAddress = address;
    m_lastSroName = sroName;
    const int index = indexOf(address);
    // The number holds no tab, so the first tab always parts it from the name and two different
    // pairs cannot give the same key.
    const QString key = QString::number(index) + QLatin1Char('\t') + sroName;
    if (index < 0 || m_sroSeen.contains(key))
        return;
    m_sroSeen.insert(key);
    append({QStringLiteral("sro"), QString::number(index), sroName});
}

// Repeats are not filtered here; TCollection::readResults() removes them.
void TRunRecorder::memberMissing(const QString& address, const QString& link) {
    if (const int index = indexOf(address); index >= 0)
        append({QStringLiteral("missing"), QString::number(index), link});
}

void TRunRecorder::addressFinished(const QString& address, bool readToEnd) {
    if (const int index = indexOf(address); index >= 0)
        append({QStringLiteral("finished"), QString::number(index),
                readToEnd ? QStringLiteral("read") : QStringLiteral("unread")});
}

// Does not replace ended(): TCollection::finished() wants an end and no stop, so the two lines are
// told apart by the reader.
void TRunRecorder::stopped() { append({QStringLiteral("stopped")}); }

void TRunRecorder::ended(const QDateTime& time, int rowsWritten, int failures) {
    append({QStringLiteral("ended"), RunRecordLines::timeText(time), QString::number(rowsWritten),
            QString::number(failures)});
}

// One write a line: a run killed between two writes leaves whole lines and
// at most one cut short, which the reader leaves out.
void TRunRecorder::append(const QStringList& fields) {
    // After a short write the file may end in half a line. Another line appended to it would run
    // together with that half, and the reader would take the two for one.
    if (m_failed)
        return;
    QString line;
    for (const QString& field : fields) {
        // An empty line marks the first field, which works because that field is the key and never
        // empty. A later empty field still gets its tab, so the fields after it keep their places.
        if (!line.isEmpty())
            line += QLatin1Char('\t');
        line += RunRecordLines::escape(field);
    }
    const QByteArray bytes = (line + QLatin1Char('\n')).toUtf8();
    if (m_file.write(bytes) != bytes.size())
        fail(m_file.errorString());
}

// Addresses are stored trimmed, so the one asked for is trimmed too; -1 means the record does not
// have it, and the callers then write nothing.
int TRunRecorder::indexOf(const QString& address) const { return m_addresses.value(Trim(address), -1); }

void TRunRecorder::fail(const QString& reason) {
    m_failed = true;
    m_log(QStringLiteral("Ошибка: Не удалось записать сведения о сборе в файл %1: %2. Продолжить этот сбор "
                         "или сравнить его с прошлым программа не сможет")
              .arg(QDir::toNativeSeparators(m_path), reason));
}
