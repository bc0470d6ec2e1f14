// C run-time streams with the Microsoft run-time's semantics.
//
// The engine's readers and writers were written against the Windows C
// library, whose streams differ from the host's in ways the data depends on:
// - a mode without 'b' is text mode: reads turn CR LF into LF (a lone CR
//   stays) and stop at the byte 0x1A; writes turn LF into CR LF;
// - ftell and fseek always count raw bytes, in text mode too;
// - the text or binary translation belongs to the descriptor and can be
//   switched at any time with _setmode(_fileno(f), _O_TEXT or _O_BINARY);
// - paths are Windows paths (see platform/win32/path.h).
// Each stream keeps its own file position: two streams on descriptors made by
// _dup never disturb each other's reads, whatever order they run in.
// A stream is used by one thread at a time.
#pragma once

#include "platform/win32/win32.h"

#include <cstdarg>
#include <cstddef>
#include <cstdio>  // EOF, SEEK_SET, SEEK_CUR, SEEK_END, _IOFBF, _IOLBF, _IONBF

namespace win32 {

struct FILE;

constexpr int _O_TEXT = 0x4000;
constexpr int _O_BINARY = 0x8000;

// Modes: "r", "w", "a", each with an optional '+', and 't' (the default) or
// 'b'. A folder never opens. Null and errno set on failure.
FILE* fopen(const char* path, const char* mode);
int fclose(FILE* stream);
size_t fread(void* buffer, size_t size, size_t count, FILE* stream);
size_t fwrite(const void* buffer, size_t size, size_t count, FILE* stream);
int fgetc(FILE* stream);
int fputc(int c, FILE* stream);
int fputs(const char* text, FILE* stream);
// Reads up to size - 1 characters, through the first line feed; null when
// nothing was read. Reaching the end sets the end-of-file indicator, also
// when the read returned a last line without a line feed.
char* fgets(char* buffer, int size, FILE* stream);
int fprintf(FILE* stream, const char* format, ...) __attribute__((format(printf, 2, 3)));
int vfprintf(FILE* stream, const char* format, va_list args);
// Origins SEEK_SET, SEEK_CUR and SEEK_END; a target before the start fails.
// Seeking past the end is allowed. Clears the end-of-file indicator.
int fseek(FILE* stream, LONG offset, int origin);
LONG ftell(FILE* stream);
int fflush(FILE* stream);
int feof(FILE* stream);
int ferror(FILE* stream);
void clearerr(FILE* stream);
// Modes _IOFBF, _IOLBF and _IONBF; size 0 keeps the current buffer size.
int setvbuf(FILE* stream, char* buffer, int mode, size_t size);

int _fileno(FILE* stream);
// Returns the previous mode (_O_TEXT or _O_BINARY), or -1 for a bad
// descriptor or mode.
int _setmode(int fd, int mode);
// A new descriptor on the same open file, in the same translation mode.
int _dup(int fd);
// A stream on a descriptor; the stream then owns it. Starts at the
// descriptor's current offset.
FILE* _fdopen(int fd, const char* mode);

}  // namespace win32
