// Bounded C-string functions of the media runtime, used by the text codec,
// the message decoders and the media transport. Every function that writes
// takes the destination's size in bytes (NUL included), never writes past it
// and always leaves a NUL-terminated text when the size is at least 1.
#pragma once

#include <cstdarg>
#include <cstddef>

// Copies at most size-1 characters of src and a NUL. Returns the characters
// copied. Null src stores an empty text (0); null dst or size 0 writes
// nothing (0).
int AX_strlcpy(char* dst, const char* src, size_t size);
// Appends src to the text in dst. Returns the characters appended (fewer
// than src's length when cut). When dst holds no NUL in its first size-1
// bytes, a NUL is stored at size-1 and 0 returned. Null dst or src, or size
// 0: nothing written, 0.
int AX_strlcat(char* dst, size_t size, const char* src);
// As AX_strlcpy, reading at most count characters of src (src need not be
// terminated within them).
int AX_strlcpyn(char* dst, size_t size, const char* src, size_t count);

// printf into dst. Returns the characters written, size-1 when the text was
// cut or the format failed (dst then ends at size-1), -1 for size <= 0.
int AX_snprintf(char* dst, int size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
int AX_vsnprintf(char* dst, int size, const char* format, va_list args)
    __attribute__((format(printf, 3, 0)));

// Decimal digits to a number, in wrapping 32-bit arithmetic: no sign, no
// blanks, no check. Callers pass digits only and range-check the value when
// it comes from a peer. Null or empty text gives 0.
int AX_atoi(const char* text);

// The text up to the first separator or CR LF, whichever comes first (all of
// it when neither occurs), cut to size-1. Returns 0.
int AX_GetField(char* dst, size_t size, const char* text, char separator);
// Field n (from 1) of a separated text: AX_GetField applied after the
// (n-1)-th separator anywhere in the text. When there are fewer separators,
// or n <= 1, it yields the first field. Returns 0.
int AX_GetNthField(char* dst, size_t size, const char* text, char separator, int n);
// The rest of the text after the first separator, cut to size-1; without a
// separator dst is left unchanged. Returns 0.
int AX_GetAfter(char* dst, size_t size, const char* text, char separator);

// Removes leading and trailing blanks in place: space, TAB, LF, FF, CR and
// backspace (vertical tab is not a blank). Returns text.
char* AX_StrTrim(char* text);
