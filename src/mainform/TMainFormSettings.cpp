#include "mainform/TMainFormSettings.h"

#include "platform/QtPlatform.h"

#include <cstdlib>

namespace {

// The TLS library file this build's HTTP client loads from the program folder.
// The released Windows programs link OpenSSL and libcurl into themselves, so
// only a build with libcurl as a DLL (vcpkg's) has a file to miss.
QString tlsLibraryOfThisBuild() {
#if defined(Q_OS_WIN) && !defined(CURL_STATICLIB)
    return QStringLiteral("libcrypto-3-x64.dll");
#else
    // The system provides it, or the program holds it.
    return {};
#endif
}

}  // namespace

TMainFormSettings TMainFormSettings::forProgram(QString programFolder, QString baseUrl) {
    TMainFormSettings settings;
    settings.programFolder = std::move(programFolder);
    settings.baseUrl = std::move(baseUrl);
    settings.httpSettings = THttpClientSettings::forProgram();
    settings.tlsLibraryFile = tlsLibraryOfThisBuild();
    settings.openUrl = [](const QString& url) { shellOpenUrl(url); };
    settings.showMessage = showMessageBox;
    settings.askQuestion = askYesNo;
    settings.openFile = [](const QString& path) { shellOpenFile(path); };
    settings.endProcess = [](int exitCode) { std::exit(exitCode); };
    return settings;
}
