/*
 * Finds a QCommandLineParser message in a small table and gives its Russian text. The whole
 * English string must match, and %1 is left in place for the parser to fill in.
 */
#include "cli/TParserTexts.h"

#include <cstring>

QString TParserTexts::translate(const char* context, const char* sourceText, const char* /*disambiguation*/,
                                int /*n*/) const {
    if (context == nullptr || sourceText == nullptr || std::strcmp(context, "QCommandLineParser") != 0) {
        return {};
    }
    struct TText {
        const char* english;
        const char* russian;
    };
    static constexpr TText kTexts[] = {
        {"Unknown option '%1'.", "неизвестный параметр «%1»"},
        {"Unknown options: %1.", "неизвестные параметры: %1"},
        {"Missing value after '%1'.", "не задано значение параметра %1"},
        {"Unexpected value after '%1'.", "параметр %1 не принимает значения"},
    };
    for (const TText& text : kTexts) {
        if (std::strcmp(sourceText, text.english) == 0) {
            return QString::fromUtf8(text.russian);
        }
    }
    // A null string tells Qt there is no translation here, so it falls back to the source text.
    return {};
}
