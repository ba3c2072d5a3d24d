/*
 * Bounded wrappers over fopen, vsnprintf and a string copy that check pointers and sizes before
 * acting and terminate any buffer they write.
 */
#include "common/SafeText.h"

#include <cstdarg>
#include <cstring>

FILE *fopenSafe(const char *fileName, const char *mode)
{
    if (!fileName || !mode)
        return nullptr;
    return std::fopen(fileName, mode);
}

int snprintfSafe(char *buffer, size_t size, const char *format, ...)
{
    if (!buffer || size == 0)
        return 0;
    if (!format) {
        buffer[0] = '\0';
        return -1;
    }
    va_list args;
    va_start(args, format);
    const int needed = std::vsnprintf(buffer, size, format, args);
    va_end(args);
    if (needed < 0) {
        buffer[0] = '\0';
        return -1;
    }
    // Example: with size 4 and the text "hello", needed is 5, the buffer holds "hel" and the
    // result is -1.
    buffer[size - 1] = '\0';
    return size_t(needed) < size ? needed : -1;
}

void strncpySafe(char *dst, size_t dstSize, const char *src)
{
    if (!dst || dstSize == 0)
        return;
    if (!src) {
        dst[0] = '\0';
        return;
    }
    // strnlen stops at dstSize - 1, so src is never read past that even without a NUL. memmove
    // copes with overlapping ranges.
    const size_t count = strnlen(src, dstSize - 1);
    std::memmove(dst, src, count);
    dst[count] = '\0';
}
