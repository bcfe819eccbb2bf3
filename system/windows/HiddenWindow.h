#pragma once

// Windows only: a top-level window that is never shown, of a class of its own, to hear what the
// system sends top-level windows (message-only windows hear no broadcasts) and what it is
// registered for. Its procedure finds `owner` at GWLP_USERDATA. Null when it cannot be made.
#include <windows.h>

inline HWND hiddenListener(const wchar_t* className, WNDPROC procedure, void* owner)
{
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = className;
    RegisterClassW(&windowClass);
    const HWND window = CreateWindowExW(0, className, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, instance, nullptr);
    if (window != nullptr) {
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(owner));
    }
    return window;
}
