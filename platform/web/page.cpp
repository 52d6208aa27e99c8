// SPDX-License-Identifier: GPL-3.0-or-later
// page.cpp: the calls into the page's script, Module.page (platform/web/page.js).
#include "platform/web/page.h"

#include <emscripten.h>

// The macros stand at namespace scope and end with a semicolon of their own.
#pragma clang diagnostic ignored "-Wextra-semi"
// clang-format off
EM_JS(double, jsNow, (), { return performance.now(); });
// Gives whole hundredths of a second, not seconds: 01:02:03.450 gives 3723 * 100 + 45 = 372345.
EM_JS(double, jsSeconds, (), {
    const d = new Date();
    return ((d.getHours() * 60 + d.getMinutes()) * 60 + d.getSeconds()) * 100 + Math.floor(d.getMilliseconds() / 10);
});
// Returns -1 for a setting that is not given, else the length in bytes without the terminator.
// When the value does not fit, nothing is written and the result is length + 1, which pageSetting
// recognises as too long.
EM_JS(int, jsSetting, (const char* name, char* out, int capacity), {
    const value = Module.page.setting(UTF8ToString(name));
    if (value === null || value === undefined) return -1;
    const length = lengthBytesUTF8(value);
    if (length + 1 > capacity) return length + 1;
    stringToUTF8(value, out, capacity);
    return length;
});
// subarray is a view of the program's memory, not a copy, so the page must use or copy the pixels
// before present returns.
EM_JS(void, jsPresent, (const std::uint8_t* rgba, int width, int height, int locks), {
    Module.page.present(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height, locks);
});
EM_JS(void, jsBell, (), { Module.page.bell(); });
EM_JS(int, jsWantsFrames, (), { return Module.page.frame ? 1 : 0; });
// JavaScript receives the 32-bit value as signed; >>> 0 makes it unsigned again, so 0xFFFFFFFF
// arrives as 4294967295 and not -1.
EM_JS(void, jsFrame, (std::uint32_t hash, int locks), { Module.page.frame(hash >>> 0, locks); });
EM_JS(void, jsFullscreen, (), { Module.page.toggleFullscreen(); });
EM_JS(void, jsState, (const char* state, int length), {
    Module.page.setState(UTF8ToString(state, length));
});
// slice copies the pixels, one byte each, so the page may keep them after the caller's buffer is
// gone.
EM_JS(void, jsSaveShot, (const char* name, int nameLength, const std::uint8_t* pixels, int width, int height), {
    Module.page.saveShot(UTF8ToString(name, nameLength), HEAPU8.slice(pixels, pixels + width * height), width, height);
});
EM_JS(void, jsSaveText, (const char* name, int nameLength, const char* text, int length), {
    Module.page.saveText(UTF8ToString(name, nameLength), HEAPU8.slice(text, text + length));
});
// Bit 0 marks that there was an event, so a release with no locks gives 1 and not 0. Texts too
// long for the capacity are cut short.
EM_JS(int, jsTakeKey, (char* code, char* key, int capacity), {
    const e = Module.page.takeKey();
    if (!e) return 0;
    stringToUTF8(e.code, code, capacity);
    stringToUTF8(e.key, key, capacity);
    return 1 | (e.down ? 2 : 0) | (e.repeat ? 4 : 0) | (e.caps ? 8 : 0) | (e.num ? 16 : 0) | (e.scroll ? 32 : 0);
});
// The C++ stack is suspended until the promise resolves, which lets the browser handle events
// meanwhile.
EM_ASYNC_JS(void, jsWait, (int how, double deadline), { await Module.page.wait(how, deadline); });
EM_ASYNC_JS(void, jsHalt, (), { await new Promise(() => {}); });
// clang-format on

namespace web {

double pageNow() { return jsNow(); }

// The largest count, 8639999, is below 2^24, so the float holds it exactly before the division.
float pageSecondsSinceMidnight() { return static_cast<float>(jsSeconds()) / 100.0f; }

std::optional<std::string> pageSetting(std::string_view name) {
    const std::string key(name);
    std::string value(64, '\0');
    int length = jsSetting(key.c_str(), value.data(), static_cast<int>(value.size()));
    if (length < 0) return std::nullopt;
    // A value of 63 bytes just fits the first buffer. One of 64 returns 65, so the buffer grows to
    // 66 and the second call returns the true length, 64.
    if (length + 1 > static_cast<int>(value.size())) {
        value.assign(static_cast<std::size_t>(length) + 1, '\0');
        length = jsSetting(key.c_str(), value.data(), static_cast<int>(value.size()));
    }
    value.resize(static_cast<std::size_t>(length));
    return value;
}

void pagePresent(const std::uint8_t* rgba, int width, int height, int locks) { jsPresent(rgba, width, height, locks); }

void pageBell() { jsBell(); }

bool pageWantsFrames() { return jsWantsFrames() != 0; }

void pageFrame(std::uint32_t hash, int locks) { jsFrame(hash, locks); }

void pageToggleFullscreen() { jsFullscreen(); }

void pageState(std::string_view state) { jsState(state.data(), static_cast<int>(state.size())); }

void pageSaveShot(std::string_view name, const std::uint8_t* pixels, int width, int height) {
    jsSaveShot(name.data(), static_cast<int>(name.size()), pixels, width, height);
}

void pageSaveText(std::string_view name, std::string_view text) {
    jsSaveText(name.data(), static_cast<int>(name.size()), text.data(), static_cast<int>(text.size()));
}

// With no event, the output arguments are left untouched. A press with Num Lock on comes as 1 + 2
// + 16 = 19, and 19 >> 3 gives locks 2.
bool pageTakeKey(std::string& code, std::string& key, bool& down, bool& repeat, int* locks) {
    constexpr int CAPACITY = 64;
    char codeText[CAPACITY] = {};
    char keyText[CAPACITY] = {};
    const int got = jsTakeKey(codeText, keyText, CAPACITY);
    if (got == 0) return false;
    code = codeText;
    key = keyText;
    down = (got & 2) != 0;
    repeat = (got & 4) != 0;
    if (locks) *locks = got >> 3;
    return true;
}

// The page gets the enumerator's number, Frame as 0 to ForKey as 3, so the order of Wait is part
// of the interface with the script.
void pageWait(Wait how, double deadline) { jsWait(static_cast<int>(how), deadline); }

void pageHalt() {
    jsHalt();
    // The promise in jsHalt never resolves, so control cannot come back here; this upholds the
    // [[noreturn]] declaration.
    __builtin_unreachable();
}

}  // namespace web
