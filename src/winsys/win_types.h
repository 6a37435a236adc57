// The window system's basic types: opaque handles, message parameters and the
// structures that travel with messages. Handles are plain ids, never pointers, so a
// stale handle can only miss, not reach freed memory.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace vastren {

using UINT = uint32_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using UINT_PTR = uintptr_t;

// An opaque handle; 0 is "none". Tag keeps window and menu handles apart.
template <typename Tag>
class Handle {
public:
    constexpr Handle() = default;
    constexpr Handle(std::nullptr_t) {}
    constexpr explicit Handle(uint32_t id) : id_(id) {}

    constexpr uint32_t id() const { return id_; }
    constexpr explicit operator bool() const { return id_ != 0; }
    friend constexpr bool operator==(Handle, Handle) = default;
    friend constexpr auto operator<=>(Handle, Handle) = default;

private:
    uint32_t id_ = 0;
};

struct WindowHandleTag;
struct MenuHandleTag;
using HWND = Handle<WindowHandleTag>;
using HMENU = Handle<MenuHandleTag>;

// Handles travel in message parameters (the control of a command message).
inline LPARAM HandleToLParam(HWND h) {
    return static_cast<LPARAM>(h.id());
}
inline HWND LParamToHandle(LPARAM l) {
    return HWND(static_cast<uint32_t>(static_cast<uintptr_t>(l)));
}

inline constexpr WORD LOWORD(uintptr_t v) {
    return static_cast<WORD>(v & 0xFFFF);
}
inline constexpr WORD HIWORD(uintptr_t v) {
    return static_cast<WORD>((v >> 16) & 0xFFFF);
}
inline constexpr uintptr_t MAKELONG(WORD low, WORD high) {
    return static_cast<uintptr_t>(low) | (static_cast<uintptr_t>(high) << 16);
}

struct POINT {
    int32_t x = 0;
    int32_t y = 0;
    friend bool operator==(const POINT&, const POINT&) = default;
};

struct RECT {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    int32_t width() const { return right - left; }
    int32_t height() const { return bottom - top; }
    friend bool operator==(const RECT&, const RECT&) = default;
};

// Drawing surface of the painting backend; the Qt layer derives from it.
class IDeviceContext {
public:
    virtual ~IDeviceContext() = default;
};
using HDC = IDeviceContext*;

struct PAINTSTRUCT {
    HDC hdc = nullptr;
    bool erase = false;
    RECT paint;
};

struct MSG {
    HWND hwnd;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    DWORD time = 0;
};

// What a window is created with; the creation message carries a pointer to it.
struct CREATESTRUCT {
    void* lpCreateParams = nullptr;
    HWND hwndParent;
    int32_t x = 0;
    int32_t y = 0;
    int32_t cx = 0;
    int32_t cy = 0;
    DWORD style = 0;
    DWORD exStyle = 0;
    const std::u16string* lpszName = nullptr;
    const std::u16string* lpszClass = nullptr;
};

using WNDPROC = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;

}  // namespace vastren

template <typename Tag>
struct std::hash<vastren::Handle<Tag>> {
    size_t operator()(vastren::Handle<Tag> h) const noexcept {
        return std::hash<uint32_t>{}(h.id());
    }
};
