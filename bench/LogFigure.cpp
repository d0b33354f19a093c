/*
 * Measures whether appending a line costs more in a long log than in a short one. Two real windows
 * are opened; the large log is filled once, the small one again before each pair of samples. A
 * sample times the bare append and the append with its event loop turn, and medians over the pairs
 * give two ratios. The bare append's ratio decides whether the target is met; the one with the
 * repaint is printed for information.
 */
#include "Figures.h"
#include "MachineConditions.h"

#include "mainform/TLogMemo.h"
#include "mainform/uMain.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <memory>

namespace {

using TClock = std::chrono::steady_clock;

// Lines leave the memo in batches; a sample of this many appends holds one
// such batch, so a sample's mean is the cost per line, that batch included.
constexpr int kAppendsPerSample = TLogMemo::kLinesStoredAtOnce;
// An odd count leaves a true middle sample: index 15 / 2 = 7 has seven values on either side.
constexpr int kSamplePairs = 15;
// While filling, the event loop gets a turn after this many lines.
constexpr int kFillBatch = 100;

// The mean cost of one line in one sample, or the medians of such means.
struct TAppendCost {
    double appendMicroseconds = 0;
    double withRepaintMicroseconds = 0;
};

// Takes a copy because nth_element reorders it. The list must not be empty; an even count gives
// the upper of the two middle values, so {4, 1, 3, 2} gives 3.
double medianOf(std::vector<double> values) {
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
    return values[values.size() / 2];
}

// Makes lines that differ from one another yet keep a realistic length: number 12345 gives second
// 45, company number 12345 and phone ending 2345.
QString logLine(int number) {
    return QStringLiteral("12.03.2024 10:11:%1: Добавлено в базу: ООО 'СТРОЙМОНТАЖ-%2'; +7 (812) 555-%3")
        .arg(number % 60, 2, 10, QLatin1Char('0'))
        .arg(number)
        .arg(number % 10000, 4, 10, QLatin1Char('0'));
}

// A shown window whose log holds a given number of lines.
class TLogWindow {
public:
    // The callbacks are empty so that the form's calls to them open no page, show no message and
    // end no process during a measurement. The memo is found by its object name, and the other
    // methods rely on it being there.
    TLogWindow() {
        TMainFormSettings settings;
        settings.programFolder = m_folder.path() + QLatin1Char('/');
        settings.baseUrl = QStringLiteral("https://127.0.0.1:1");
        settings.openUrl = [](const QString&) {};
        settings.showMessage = [](QWidget*, const QString&, const QString&, TMessageIcon) {};
        settings.endProcess = [](int) {};
        m_form = std::make_unique<TMainForm>(settings);
        m_form->show();
        // Handles the events that showing the window queued, so they do not fall into a later
        // sample.
        QCoreApplication::processEvents();
        m_memo = m_form->findChild<TLogMemo*>(QStringLiteral("LogsMemo"));
    }

    // The count goes back to zero with the log, so the same line texts are appended after each
    // refill.
    void refill(int lines) {
        m_memo->clearLog();
        m_lineCount = 0;
        fillTo(lines);
    }

    // Does nothing when the count is already reached. From empty, 250 lines go in as batches of
    // 100, 100 and 50.
    void fillTo(int lines) {
        while (m_lineCount < lines) {
            for (int index = 0; index < kFillBatch && m_lineCount < lines; ++index)
                m_memo->appendLine(logLine(m_lineCount++));
            QCoreApplication::processEvents();
        }
    }

    // The run appends each line on the UI thread, which then goes back to its
    // event loop and repaints the log: both are timed, the append on its own
    // too. Returns the mean per line.
    TAppendCost sample() {
        // The texts are built before the clock starts, so their formatting is not part of the
        // cost.
        std::vector<QString> lines;
        for (int index = 0; index < kAppendsPerSample; ++index)
            lines.push_back(logLine(m_lineCount++));
        // Work left over from filling is done now, or the first timed turn of the event loop would
        // pay for it.
        QCoreApplication::processEvents();
        TClock::duration appending{};
        const TClock::time_point start = TClock::now();
        for (const QString& line : lines) {
            const TClock::time_point before = TClock::now();
            m_memo->appendLine(line);
            // Sums the appends alone; the total below also holds the event loop's turns and these
            // clock readings.
            appending += TClock::now() - before;
            QCoreApplication::processEvents();
        }
        const TClock::duration total = TClock::now() - start;
        return {std::chrono::duration<double, std::micro>(appending).count() / kAppendsPerSample,
                std::chrono::duration<double, std::micro>(total).count() / kAppendsPerSample};
    }

private:
    // Declared before the form, so it is destroyed after it and the folder outlives the window
    // that uses it.
    QTemporaryDir m_folder;
    std::unique_ptr<TMainForm> m_form;
    TLogMemo* m_memo = nullptr;
    // Lines appended since the last refill, and also the number of the next line.
    int m_lineCount = 0;
};

}  // namespace

TFigureLines logAppendFigure(const TBenchOptions& options) {
    printHeading(QStringLiteral("4. The log: appending one line to LogsMemo"));
    TLogWindow small;
    TLogWindow large;
    // Filled once, as refilling it for each pair would be slow. It therefore grows by
    // kAppendsPerSample lines with each sample.
    large.refill(options.logLargeLines);

    // Samples alternate between the two logs, so a slow spell of the machine
    // falls on both alike; the small log is brought back to its size first.
    std::vector<double> smallAppend;
    std::vector<double> smallWithRepaint;
    std::vector<double> largeAppend;
    std::vector<double> largeWithRepaint;
    for (int pair = 0; pair < kSamplePairs; ++pair) {
        small.refill(options.logSmallLines);
        const TAppendCost smallCost = small.sample();
        const TAppendCost largeCost = large.sample();
        smallAppend.push_back(smallCost.appendMicroseconds);
        smallWithRepaint.push_back(smallCost.withRepaintMicroseconds);
        largeAppend.push_back(largeCost.appendMicroseconds);
        largeWithRepaint.push_back(largeCost.withRepaintMicroseconds);
    }
    // The two medians are taken separately and may come from different samples.
    const TAppendCost smallCost{medianOf(smallAppend), medianOf(smallWithRepaint)};
    const TAppendCost largeCost{medianOf(largeAppend), medianOf(largeWithRepaint)};

    printLine(QStringLiteral("two windows shown on the offscreen platform; a sample is the mean per line over %1 "
                             "appends, each followed by the event loop's turn; medians of %2 samples each, taken in "
                             "turn:")
                  .arg(kAppendsPerSample)
                  .arg(kSamplePairs));
    printLine(QStringLiteral("  log of %1 lines: append %2 µs, append and repaint %3 µs")
                  .arg(options.logSmallLines)
                  .arg(smallCost.appendMicroseconds, 0, 'f', 1)
                  .arg(smallCost.withRepaintMicroseconds, 0, 'f', 1));
    printLine(QStringLiteral("  log of %1 lines: append %2 µs, append and repaint %3 µs")
                  .arg(options.logLargeLines)
                  .arg(largeCost.appendMicroseconds, 0, 'f', 1)
                  .arg(largeCost.withRepaintMicroseconds, 0, 'f', 1));
    // With 3.0 µs in the large log and 2.0 µs in the small one the ratio is 1.5, which meets the
    // limit of 2.
    const double ratio = largeCost.appendMicroseconds / smallCost.appendMicroseconds;
    const double repaintRatio = largeCost.withRepaintMicroseconds / smallCost.withRepaintMicroseconds;
    printLine(QStringLiteral("ratio %1 (with the repaint %2)").arg(ratio, 0, 'f', 2).arg(repaintRatio, 0, 'f', 2));
    printLine(QStringLiteral("after: %1").arg(momentConditions()));
    return {{QStringLiteral("4. append at %1 lines / at %2 lines").arg(options.logLargeLines).arg(options.logSmallLines),
             QStringLiteral("%1 (%2 µs / %3 µs)")
                 .arg(ratio, 0, 'f', 2)
                 .arg(largeCost.appendMicroseconds, 0, 'f', 1)
                 .arg(smallCost.appendMicroseconds, 0, 'f', 1),
             QStringLiteral("≤ 2"), true, ratio <= 2.0}};
}
