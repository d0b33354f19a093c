/*
 * Shows the message and question boxes through the system's MessageBoxW, which returns only when
 * the user has answered. Qt strings are passed as UTF-16 without conversion, their CR LF line ends
 * included.
 */
#include "platform/MessageBox.h"

#include "platform/WindowsApi.h"

#include <QWidget>

void showMessageBox(QWidget* owner, const QString& caption, const QString& text, TMessageIcon icon) {
    // A window that is not shown yet has no native handle worth owning a box.
    const HWND ownerHandle = owner != nullptr && owner->isVisible() ? reinterpret_cast<HWND>(owner->winId()) : nullptr;
    UINT style = MB_OK;
    if (icon == TMessageIcon::Error) {
        style |= MB_ICONERROR;
    } else if (icon == TMessageIcon::Warning) {
        style |= MB_ICONWARNING;
    }
    // utf16() gives zero-terminated text owned by the QString, which outlives this blocking call.
    MessageBoxW(ownerHandle, reinterpret_cast<LPCWSTR>(text.utf16()), reinterpret_cast<LPCWSTR>(caption.utf16()), style);
}

bool askYesNo(QWidget* owner, const QString& caption, const QString& text, TDefaultAnswer defaultAnswer) {
    const HWND ownerHandle = owner != nullptr && owner->isVisible() ? reinterpret_cast<HWND>(owner->winId()) : nullptr;
    // Anything but IDYES is a no, including the 0 returned when the box could not be shown.
    return MessageBoxW(ownerHandle, reinterpret_cast<LPCWSTR>(text.utf16()), reinterpret_cast<LPCWSTR>(caption.utf16()),
                       MB_YESNO | MB_ICONQUESTION |
                           (defaultAnswer == TDefaultAnswer::Yes ? MB_DEFBUTTON1 : MB_DEFBUTTON2)) == IDYES;
}
