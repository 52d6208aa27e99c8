// SPDX-License-Identifier: GPL-3.0-or-later
// runtime.cpp: the C library and C++ support functions the freestanding DOS build uses,
// written for 16-bit code (no libgcc: its 32-bit helpers hang in real mode).
#include "platform/dos/runtime.h"

#include <cstdarg>
#include <cstddef>
#include <new>

extern "C" char __heap_start[], __heap_end[];

namespace dos {

namespace {
char* heapNext = __heap_start;
}

void* heapAllocate(std::uint32_t bytes) {
    bytes = (bytes + 15) & ~std::uint32_t{15};
    if (bytes > static_cast<std::uint32_t>(__heap_end - heapNext)) return nullptr;
    void* memory = heapNext;
    heapNext += bytes;
    return memory;  // the start-up cleared the heap with the rest of BSS
}

}  // namespace dos

namespace {
std::uint16_t caller() {
    return static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(__builtin_return_address(0)));
}
}  // namespace

extern "C" {

void* memcpy(void* to, const void* from, std::size_t n) {
    auto* d = static_cast<unsigned char*>(to);
    const auto* s = static_cast<const unsigned char*>(from);
    while (n--) *d++ = *s++;
    return to;
}

void* memmove(void* to, const void* from, std::size_t n) {
    auto* d = static_cast<unsigned char*>(to);
    const auto* s = static_cast<const unsigned char*>(from);
    if (d < s) {
        while (n--) *d++ = *s++;
    } else {
        while (n--) d[n] = s[n];
    }
    return to;
}

void* memset(void* to, int value, std::size_t n) {
    auto* d = static_cast<unsigned char*>(to);
    while (n--) *d++ = static_cast<unsigned char>(value);
    return to;
}

int memcmp(const void* a, const void* b, std::size_t n) {
    const auto* x = static_cast<const unsigned char*>(a);
    const auto* y = static_cast<const unsigned char*>(b);
    for (; n; --n, ++x, ++y)
        if (*x != *y) return *x < *y ? -1 : 1;
    return 0;
}

void* memchr(const void* p, int c, std::size_t n) {
    const auto* s = static_cast<const unsigned char*>(p);
    for (; n; --n, ++s)
        if (*s == static_cast<unsigned char>(c)) return const_cast<unsigned char*>(s);
    return nullptr;
}

std::size_t strlen(const char* s) {
    std::size_t n = 0;
    while (s[n]) ++n;
    return n;
}

// The x87 under a control word that rounds down, with the 53-bit precision kept.
double floor(double x) {
    std::uint16_t saved, down;
    asm volatile("fnstcw %0" : "=m"(saved));
    down = static_cast<std::uint16_t>((saved & ~0x0C00) | 0x0400);
    asm volatile("fldcw %1\n\tfrndint\n\tfldcw %2" : "+t"(x) : "m"(down), "m"(saved));
    return x;
}

// Rounds in the current mode: to nearest, ties to even.
long lrintf(float x) {
    long result;
    asm volatile("fistpl %0" : "=m"(result) : "t"(x) : "st");
    return result;
}

long lrint(double x) {
    long result;
    asm volatile("fistpl %0" : "=m"(result) : "t"(x) : "st");
    return result;
}

// Enough of snprintf for what the shared files format: %s, %d, %u and %0NX.
int snprintf(char* out, std::size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::size_t n = 0;
    const auto put = [&](char c) {
        if (n + 1 < size) out[n] = c;
        ++n;
    };
    for (const char* f = format; *f; ++f) {
        if (*f != '%') {
            put(*f);
            continue;
        }
        ++f;
        bool zero = false;
        int width = 0;
        if (*f == '0') {
            zero = true;
            ++f;
        }
        while (*f >= '0' && *f <= '9') width = width * 10 + (*f++ - '0');
        char digits[12];
        int count = 0;
        switch (*f) {
        case 's':
            for (const char* s = va_arg(args, const char*); *s; ++s) put(*s);
            continue;
        case 'X':
        case 'x': {
            unsigned v = va_arg(args, unsigned);
            const char* hex = *f == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
            do digits[count++] = hex[v & 15];
            while (v >>= 4);
            break;
        }
        case 'd':
        case 'u': {
            int v = va_arg(args, int);
            bool negative = *f == 'd' && v < 0;
            unsigned u = negative ? 0u - static_cast<unsigned>(v) : static_cast<unsigned>(v);
            do digits[count++] = static_cast<char>('0' + u % 10);
            while (u /= 10);
            if (negative) put('-');
            break;
        }
        default: put(*f); continue;
        }
        for (int pad = width - count; pad > 0; --pad) put(zero ? '0' : ' ');
        while (count) put(digits[--count]);
    }
    if (size) out[n < size ? n : size - 1] = 0;
    va_end(args);
    return static_cast<int>(n);
}

}  // extern "C"

void* operator new(std::size_t bytes) {
    void* memory = dos::heapAllocate(bytes);
    if (!memory) dos::runtimeFault(caller());
    return memory;
}
void* operator new[](std::size_t bytes) { return operator new(bytes); }
// The heap only grows: nothing is given back before the run ends.
void operator delete(void*) noexcept {}
void operator delete(void*, std::size_t) noexcept {}
void operator delete[](void*) noexcept {}
void operator delete[](void*, std::size_t) noexcept {}

// The standard library's own names for its throw helpers: the run ends there instead.
// NOLINTBEGIN(bugprone-reserved-identifier, readability-identifier-naming)
namespace std {
void __throw_bad_alloc() { dos::runtimeFault(caller()); }
void __throw_length_error(const char*) { dos::runtimeFault(caller()); }
void __throw_logic_error(const char*) { dos::runtimeFault(caller()); }
void __throw_out_of_range(const char*) { dos::runtimeFault(caller()); }
void __throw_out_of_range_fmt(const char*, ...) { dos::runtimeFault(caller()); }
}  // namespace std
// NOLINTEND(bugprone-reserved-identifier, readability-identifier-naming)
