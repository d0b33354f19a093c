#pragma once

#include "register/RegisterApi.h"
#include "support/TFakeRegister.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// What the console tests share: a folder of their own, the register's SROs,
// and reading back what the program left.

struct TTestFolder {
    QTemporaryDir directory;
    // With a trailing separator, as the program writes it.
    QString path() const { return QDir(directory.path()).absolutePath() + QLatin1Char('/'); }
    QStringList files(const QString& pattern) const { return QDir(path()).entryList({pattern}, QDir::Files); }
};

// Members id * 1000 + 1 ... of the SRO, each as TFakeMember::sample() makes it.
inline void addMembers(TFakeRegister& fake, long long sroId, int count) {
    for (int number = 1; number <= count; ++number)
        fake.addMember(sroId, TFakeMember::sample(sroId * 1000 + number));
}

inline QString memberListAddress(const TFakeRegister& fake, long long sroId) {
    return sroMemberListPageAddress(fake.baseUrl(), QString::number(sroId));
}

inline QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Lines ended by "\n", as the program writes its streams on Linux.
inline QStringList streamLines(const QByteArray& bytes) {
    QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    if (lines.constLast().isEmpty())
        lines.removeLast();
    return lines;
}

// Where the log line with this text is (stamped with the time on stderr); -1
// when there is none.
inline qsizetype stampedLine(const QByteArray& error, const QString& text) {
    const QStringList lines = streamLines(error);
    for (qsizetype index = 0; index < lines.size(); ++index) {
        if (lines.at(index).endsWith(QStringLiteral(": ") + text))
            return index;
    }
    return -1;
}

inline TFakeResponse status(int code) {
    TFakeResponse response;
    response.status = code;
    response.contentType = "text/plain";
    response.body = "status";
    return response;
}
