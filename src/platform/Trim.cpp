/*
 * Both overloads share one template that narrows a range from each end and copies out what
 * remains, empty if nothing does.
 */
#include "platform/Trim.h"

namespace {

bool isTrimmed(QChar character) { return character.unicode() <= 32; }
// Where char is signed, bytes from 0x80 up would be negative and get trimmed without the cast.
bool isTrimmed(char byte) { return static_cast<unsigned char>(byte) <= 32; }

template <typename TText>
TText trimmed(const TText& text) {
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && isTrimmed(text.at(first)))
        ++first;
    while (last > first && isTrimmed(text.at(last - 1)))
        --last;
    return text.mid(first, last - first);
}

}  // namespace

QString Trim(const QString& text) { return trimmed(text); }

QByteArray Trim(const QByteArray& bytes) { return trimmed(bytes); }
