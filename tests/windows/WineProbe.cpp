// Looks at the Windows program from inside Wine for the smoke test: finds its
// windows, reads their captions, tells where a point of the client area is on
// the screen (Qt's controls have no window handles of their own, so a click
// goes to a point) and closes windows the way a user would. It also trusts the
// test CA the way an administrator would on Windows, in the machine's root store,
// tells what the system is set to, and stands in for the programs the desktop's
// "open" starts.
//
//   WineProbe wait <image> <main|box> <seconds>   prints the window's caption (and a box's text), UTF-8
//   WineProbe point <image> <x> <y>               prints the screen position of a client position of the main window
//   WineProbe close <image> <main|box>            the close button of the main window, OK of a box
//   WineProbe trust <certificate.der>             adds the certificate to the machine's root store and checks
//                                                 that the store programs read (ROOT) holds it
//   WineProbe roots                               prints the name of every certificate the ROOT store holds
//   WineProbe codepages                           prints the ANSI and the OEM code page
//   WineProbe fileinfo <program.exe>              prints the version resource's product name, version and
//                                                 description, and how many icons the file holds
//   WineProbe opened <record file> <target>       the handler of "open": appends the show command it was
//                                                 started with and the target to the record file, UTF-8
//
// <image> is the program's file name, e.g. ParserOrvanta.exe. Exit code 0 on
// success, 1 when the window is not there (in time) or the certificate is not
// trusted, 2 for a wrong command.
#include "platform/WindowsApi.h"

#include <shellapi.h>
#include <wincrypt.h>
#include <winver.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

enum class TWindowKind { Main, Box };

struct TSearch {
    std::wstring image;
    TWindowKind kind = TWindowKind::Main;
    HWND found = nullptr;
};

std::wstring widen(const char* text) {
    std::wstring wide;
    for (; *text != '\0'; ++text)
        wide += static_cast<wchar_t>(static_cast<unsigned char>(*text));
    return wide;
}

std::wstring imageNameOf(HWND window) {
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
    if (process == nullptr)
        return {};
    wchar_t path[MAX_PATH * 4];
    DWORD length = static_cast<DWORD>(std::size(path));
    const bool named = QueryFullProcessImageNameW(process, 0, path, &length) != 0;
    CloseHandle(process);
    if (!named)
        return {};
    const std::wstring full(path, length);
    const std::size_t slash = full.find_last_of(L"\\/");
    return slash == std::wstring::npos ? full : full.substr(slash + 1);
}

bool isDialog(HWND window) {
    wchar_t className[64] = {};
    GetClassNameW(window, className, static_cast<int>(std::size(className)));
    return std::wcscmp(className, L"#32770") == 0;
}

BOOL CALLBACK considerWindow(HWND window, LPARAM parameter) {
    auto* const search = reinterpret_cast<TSearch*>(parameter);
    if (!IsWindowVisible(window) || _wcsicmp(imageNameOf(window).c_str(), search->image.c_str()) != 0)
        return TRUE;
    if (isDialog(window) != (search->kind == TWindowKind::Box))
        return TRUE;
    if (search->kind == TWindowKind::Main && GetWindowTextLengthW(window) == 0)
        return TRUE;
    search->found = window;
    return FALSE;
}

HWND findWindow(const char* image, TWindowKind kind) {
    TSearch search{widen(image), kind, nullptr};
    EnumWindows(&considerWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND waitForWindow(const char* image, TWindowKind kind, int seconds) {
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(seconds) * 1000;
    for (;;) {
        if (const HWND window = findWindow(image, kind))
            return window;
        if (GetTickCount64() >= deadline)
            return nullptr;
        Sleep(100);
    }
}

std::wstring windowText(HWND window) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

// Raw UTF-8 bytes: the shell that started Wine reads them, whatever the
// Windows code pages are.
void printLine(const std::wstring& text) {
    std::string bytes;
    if (!text.empty()) {
        const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                               nullptr, nullptr);
        bytes.resize(static_cast<std::size_t>(length));
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), length, nullptr,
                            nullptr);
    }
    bytes += '\n';
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

bool parseKind(const char* text, TWindowKind& kind) {
    if (std::strcmp(text, "main") == 0)
        kind = TWindowKind::Main;
    else if (std::strcmp(text, "box") == 0)
        kind = TWindowKind::Box;
    else
        return false;
    return true;
}

// A message box's text is its static control with the id MessageBox gives it.
constexpr int kMessageBoxTextId = 0xFFFF;

int wait(const char* image, TWindowKind kind, int seconds) {
    const HWND window = waitForWindow(image, kind, seconds);
    if (window == nullptr)
        return 1;
    printLine(windowText(window));
    if (kind == TWindowKind::Box) {
        wchar_t text[1024] = {};
        GetDlgItemTextW(window, kMessageBoxTextId, text, static_cast<int>(std::size(text)));
        printLine(text);
    }
    return 0;
}

// Where a client position of the main window is on the screen (the virtual
// desktop, which fills the X display). Wine takes mouse input made inside
// Windows (SendInput) without passing it to Qt's buttons; real X input, from
// xdotool, goes through as a user's.
int point(const char* image, int x, int y) {
    const HWND window = findWindow(image, TWindowKind::Main);
    if (window == nullptr)
        return 1;
    POINT position{x, y};
    ClientToScreen(window, &position);
    printLine(std::to_wstring(position.x) + L" " + std::to_wstring(position.y));
    return 0;
}

int close(const char* image, TWindowKind kind) {
    const HWND window = findWindow(image, kind);
    if (window == nullptr)
        return 1;
    if (kind == TWindowKind::Box)
        PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    else
        PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    return 0;
}

void printError(const char* what) {
    const std::string line = std::string(what) + ": error " + std::to_string(GetLastError()) + "\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

// Wine fills the root store from the host's bundle anew in every process,
// in registry keys that vanish with the Wine server; a certificate added here
// is kept in the prefix's registry like one an administrator imported.
int trust(const char* certificateFile) {
    std::ifstream file(certificateFile, std::ios::binary);
    const std::vector<BYTE> encoded{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (encoded.empty()) {
        printError("trust: reading the certificate file");
        return 1;
    }
    const HCERTSTORE machineRoot = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE,
                                                 L"Root");
    if (machineRoot == nullptr) {
        printError("trust: opening the machine's root store");
        return 1;
    }
    const PCCERT_CONTEXT certificate = CertCreateCertificateContext(X509_ASN_ENCODING, encoded.data(),
                                                                    static_cast<DWORD>(encoded.size()));
    // A registry store writes what was added when told to commit, or when its
    // last context is gone.
    const bool stored = certificate != nullptr &&
                        CertAddCertificateContextToStore(machineRoot, certificate, CERT_STORE_ADD_REPLACE_EXISTING,
                                                         nullptr) != FALSE &&
                        CertControlStore(machineRoot, 0, CERT_STORE_CTRL_COMMIT, nullptr) != FALSE;
    if (!stored)
        printError("trust: adding the certificate");
    CertCloseStore(machineRoot, 0);
    // The store a program opens with CertOpenSystemStore, as libcurl does.
    const HCERTSTORE root = stored ? CertOpenSystemStoreW(0, L"ROOT") : nullptr;
    PCCERT_CONTEXT found = nullptr;
    if (root != nullptr) {
        found = CertFindCertificateInStore(root, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, certificate, nullptr);
        if (found == nullptr)
            printError("trust: finding the certificate in ROOT");
        CertFreeCertificateContext(found);
        CertCloseStore(root, 0);
    }
    if (certificate != nullptr)
        CertFreeCertificateContext(certificate);
    return found != nullptr ? 0 : 1;
}

int roots() {
    const HCERTSTORE root = CertOpenSystemStoreW(0, L"ROOT");
    if (root == nullptr) {
        printError("roots: opening ROOT");
        return 1;
    }
    for (PCCERT_CONTEXT certificate = nullptr;
         (certificate = CertEnumCertificatesInStore(root, certificate)) != nullptr;) {
        wchar_t name[256] = {};
        CertGetNameStringW(certificate, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, name,
                           static_cast<DWORD>(std::size(name)));
        printLine(name);
    }
    CertCloseStore(root, 0);
    return 0;
}

int codePages() {
    printLine(std::to_wstring(GetACP()) + L" " + std::to_wstring(GetOEMCP()));
    return 0;
}

std::wstring versionString(const std::vector<BYTE>& info, const std::wstring& block, const wchar_t* name) {
    void* value = nullptr;
    UINT length = 0;
    const std::wstring path = L"\\StringFileInfo\\" + block + L"\\" + name;
    if (VerQueryValueW(info.data(), path.c_str(), &value, &length) == 0 || length == 0)
        return {};
    return std::wstring(static_cast<const wchar_t*>(value), length - 1);
}

// One line each: product name, product version, file description, icon count.
int fileInfo(const char* program) {
    const std::wstring file = widen(program);
    const DWORD size = GetFileVersionInfoSizeW(file.c_str(), nullptr);
    std::vector<BYTE> info(size);
    struct TTranslation {
        WORD language;
        WORD codePage;
    }* translation = nullptr;
    UINT length = 0;
    if (size == 0 || GetFileVersionInfoW(file.c_str(), 0, size, info.data()) == 0 ||
        VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation),
                       &length) == 0 ||
        length < sizeof *translation) {
        printError("fileinfo: no version resource");
        return 1;
    }
    wchar_t block[9];
    swprintf(block, std::size(block), L"%04x%04x", translation->language, translation->codePage);
    printLine(versionString(info, block, L"ProductName"));
    printLine(versionString(info, block, L"ProductVersion"));
    printLine(versionString(info, block, L"FileDescription"));
    printLine(std::to_wstring(ExtractIconExW(file.c_str(), -1, nullptr, nullptr, 0)));
    return 0;
}

// Started by the shell for a file or an address: the show command is what
// ShellExecute was asked for (SW_SHOWNORMAL is 1, SW_HIDE 0).
int opened(const char* recordFile, int argc, char* argv[]) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    GetStartupInfoW(&startup);
    const int show = (startup.dwFlags & STARTF_USESHOWWINDOW) != 0 ? startup.wShowWindow : -1;
    // The target as the shell passed it, from the wide command line: Cyrillic
    // in a path must not go through the ANSI code page here.
    int count = 0;
    wchar_t** const arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    const std::wstring target = arguments != nullptr && count == argc ? arguments[argc - 1] : widen(argv[argc - 1]);
    LocalFree(arguments);
    std::wstring line = std::to_wstring(show) + L"\t" + target + L"\n";
    std::string bytes(static_cast<std::size_t>(
                          WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), nullptr, 0,
                                              nullptr, nullptr)),
                      '\0');
    WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), bytes.data(),
                        static_cast<int>(bytes.size()), nullptr, nullptr);
    const HANDLE record = CreateFileA(recordFile, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (record == INVALID_HANDLE_VALUE) {
        printError("opened: the record file");
        return 1;
    }
    DWORD written = 0;
    WriteFile(record, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(record);
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    TWindowKind kind = TWindowKind::Main;
    if (argc == 5 && std::strcmp(argv[1], "wait") == 0 && parseKind(argv[3], kind))
        return wait(argv[2], kind, std::atoi(argv[4]));
    if (argc == 5 && std::strcmp(argv[1], "point") == 0)
        return point(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
    if (argc == 4 && std::strcmp(argv[1], "close") == 0 && parseKind(argv[3], kind))
        return close(argv[2], kind);
    if (argc == 3 && std::strcmp(argv[1], "trust") == 0)
        return trust(argv[2]);
    if (argc == 2 && std::strcmp(argv[1], "roots") == 0)
        return roots();
    if (argc == 2 && std::strcmp(argv[1], "codepages") == 0)
        return codePages();
    if (argc == 3 && std::strcmp(argv[1], "fileinfo") == 0)
        return fileInfo(argv[2]);
    if (argc == 4 && std::strcmp(argv[1], "opened") == 0)
        return opened(argv[2], argc, argv);
    const char usage[] = "usage: WineProbe wait <image> <main|box> <seconds> | point <image> <x> <y> | "
                         "close <image> <main|box> | trust <certificate.der> | roots | codepages | "
                         "fileinfo <program.exe> | opened <record file> <target>\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), usage, sizeof usage - 1, &written, nullptr);
    return 2;
}
