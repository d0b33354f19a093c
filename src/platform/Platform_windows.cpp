#include "platform/Platform.h"

#include "platform/WindowsApi.h"

#include <cstdlib>
#include <objbase.h>
#include <shellapi.h>

#include <vector>

namespace {
std::wstring toWide(const std::string& utf8) {
    if (utf8.empty()) {
        return {};
    }
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
    return wide;
}

std::string toUtf8(const std::wstring& wide) {
    if (wide.empty()) {
        return {};
    }
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), length, nullptr, nullptr);
    return utf8;
}
}  // namespace

std::uint32_t tickCount() { return GetTickCount(); }

void sleepMilliseconds(std::uint32_t milliseconds) { Sleep(milliseconds); }

void keepSystemAwake(bool awake) {
    SetThreadExecutionState(awake ? ES_CONTINUOUS | ES_SYSTEM_REQUIRED : ES_CONTINUOUS);
}

std::string executableFolder() {
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            return ".\\";
        }
        if (length < path.size()) {
            std::wstring folder(path.data(), length);
            folder.erase(folder.find_last_of(L'\\') + 1);
            return toUtf8(folder);
        }
        path.resize(path.size() * 2);
    }
}

namespace {
// The shell may hand the "open" to an extension activated through COM, which
// needs COM on the calling thread. An apartment the thread already has (the
// UI thread's, set up by Qt) is kept as it is. NOASYNC: the caller may go on
// to end the process right after, before an asynchronous launch had run.
// Returns the system's error code, 0 when the shell took the request.
DWORD shellExecute(const std::wstring& target, ULONG extraFlags) {
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    SHELLEXECUTEINFOW request{};
    request.cbSize = sizeof request;
    request.fMask = SEE_MASK_NOASYNC | extraFlags;
    request.lpVerb = L"open";
    request.lpFile = target.c_str();
    request.nShow = SW_SHOWNORMAL;
    DWORD error = 0;
    if (!ShellExecuteExW(&request)) {
        error = GetLastError();
        // A failed call says why in hInstApp too; for a file no program
        // takes that is the one answer every shell gives alike (Wine's last
        // error is another than Windows' there).
        if (reinterpret_cast<INT_PTR>(request.hInstApp) == SE_ERR_NOASSOC) {
            error = ERROR_NO_ASSOCIATION;
        }
        if (error == 0) {
            error = ERROR_GEN_FAILURE;
        }
    }
    if (SUCCEEDED(com)) {
        CoUninitialize();
    }
    return error;
}
}  // namespace

void shellOpen(const std::string& fileOrUrlUtf8) { shellExecute(toWide(fileOrUrlUtf8), 0); }

// NO_UI: a file no program takes would otherwise stop the caller at the
// shell's own box until somebody clicks it away; the caller says it instead.
TShellOpenOutcome shellOpenDocument(const std::string& pathUtf8) {
    const DWORD error = shellExecute(toWide(pathUtf8), SEE_MASK_FLAG_NO_UI);
    if (error == 0) {
        return TShellOpenOutcome::Opened;
    }
    return error == ERROR_NO_ASSOCIATION ? TShellOpenOutcome::NoProgram : TShellOpenOutcome::Failed;
}

void shellShowInFolder(const std::string& pathUtf8) {
    const std::wstring parameters = L"/select,\"" + toWide(pathUtf8) + L"\"";
    ShellExecuteW(nullptr, L"open", L"explorer.exe", parameters.c_str(), nullptr, SW_SHOWNORMAL);
}

// TerminateProcess rather than ExitProcess: the latter runs every library's
// detach code, which this end must not wait for.
void endProcessNow(int exitCode) {
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(exitCode));
    std::_Exit(exitCode);
}
