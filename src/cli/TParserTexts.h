#pragma once

#include <QTranslator>

// QCommandLineParser's own messages in Russian, as the rest of the program
// speaks; every other text passes through unchanged.
class TParserTexts final : public QTranslator {
public:
    using QTranslator::QTranslator;

    QString translate(const char* context, const char* sourceText, const char* disambiguation = nullptr,
                      int n = -1) const override;
    bool isEmpty() const override { return false; }
};
