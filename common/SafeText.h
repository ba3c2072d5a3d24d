#pragma once

#include <cstddef>
#include <cstdio>

// Bounded helpers for NUL-terminated fixed-size character arrays. None writes
// past the destination, none crashes on a null pointer or an empty destination,
// and every one that writes leaves a terminated text.

// The stream opened with `mode`, or null when an argument is null or the open fails.
FILE *fopenSafe(const char *fileName, const char *mode);

// 0 and nothing touched when buffer is null or size 0; the count written
// (without NUL) when the text fits; -1 when it was cut to size - 1 characters
// or formatting failed.
int snprintfSafe(char *buffer, size_t size, const char *format, ...) __attribute__((format(printf, 3, 4)));

// Copies at most dstSize - 1 characters and terminates; a null src gives "".
void strncpySafe(char *dst, size_t dstSize, const char *src);
