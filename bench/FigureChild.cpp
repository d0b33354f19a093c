/*
 * Runs the program's own executable again and blocks until it exits; its stderr goes straight
 * through, while its stdout is kept and parsed into numbers.
 */
#include "FigureChild.h"

#include <QCoreApplication>
#include <QProcess>

#include <stdexcept>

TChildValues runFigureChild(const QStringList& arguments, const QString& what, int timeoutMilliseconds,
                            const QProcessEnvironment& environment) {
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    // On a timeout the throw destroys child, whose destructor kills the process still running.
    if (!child.waitForFinished(timeoutMilliseconds) || child.exitStatus() != QProcess::NormalExit ||
        child.exitCode() != 0)
        throw std::runtime_error((what + QStringLiteral(" failed")).toStdString());
    TChildValues values;
    // simplified() turns newlines into spaces, so "rows=20\ntable=1" gives two values.
    for (const QString& pair : QString::fromUtf8(child.readAllStandardOutput()).simplified().split(QLatin1Char(' '))) {
        const qsizetype equals = pair.indexOf(QLatin1Char('='));
        if (equals > 0)
            values[pair.left(equals)] = pair.mid(equals + 1).toDouble();
    }
    return values;
}
