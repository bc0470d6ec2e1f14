// The developer trace channel: short diagnostic lines written to TraceStream
// (or formatted with Trace) reach the debugger output, or a function that the
// host installs in its place.
#pragma once

#include <ostream>
#include <streambuf>

using TraceCallback = void (*)(const char* text);

// Installs the destination of trace lines (null restores the debugger
// output) and returns the previous one.
TraceCallback SetTraceCallback(TraceCallback callback);
TraceCallback GetTraceCallback();

// Formats with printf rules, cut at 511 characters, and sends the text.
void Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The stream's buffer: no put area, so every character reaches overflow. A
// line is sent when its line feed (or an end-of-file character) arrives; a
// flush sends nothing. Lines longer than 1023 characters go out in chunks.
class CTraceStreamBuf : public std::streambuf {
 public:
  static constexpr size_t kCapacity = 1024;
  CTraceStreamBuf();
  ~CTraceStreamBuf() override;
  CTraceStreamBuf(const CTraceStreamBuf&) = delete;
  CTraceStreamBuf& operator=(const CTraceStreamBuf&) = delete;

 protected:
  int_type overflow(int_type c) override;
  int sync() override { return 0; }

 private:
  void Send();
  char* m_start;
  char* m_current;
  size_t m_capacity;
};

// The global trace stream. Built during static initialisation and never
// destroyed, so static clean-ups may still write to it.
extern std::ostream& TraceStream;
