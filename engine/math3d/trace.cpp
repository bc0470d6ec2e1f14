#include "engine/math3d/trace.h"

#include "platform/win32/win32.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <new>

namespace {
std::atomic<TraceCallback> g_callback{nullptr};

void SendText(const char* text) {
  if (TraceCallback callback = g_callback.load()) {
    callback(text);
  } else {
    OutputDebugStringA(text);
  }
}

std::ostream& MakeTraceStream() {
  // Leaked on purpose: a module may trace from its own static clean-up.
  static auto* buffer = new CTraceStreamBuf();
  static auto* stream = new std::ostream(buffer);
  return *stream;
}
}  // namespace

std::ostream& TraceStream = MakeTraceStream();

TraceCallback SetTraceCallback(TraceCallback callback) { return g_callback.exchange(callback); }

TraceCallback GetTraceCallback() { return g_callback.load(); }

void Trace(const char* format, ...) {
  if (!format) return;
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  SendText(text);
}

CTraceStreamBuf::CTraceStreamBuf() : m_start(new char[kCapacity]), m_current(m_start), m_capacity(kCapacity) {
  m_start[0] = '\0';
}

CTraceStreamBuf::~CTraceStreamBuf() { delete[] m_start; }

void CTraceStreamBuf::Send() {
  *m_current = '\0';
  m_current = m_start;
  SendText(m_start);
  *m_current = '\0';
}

CTraceStreamBuf::int_type CTraceStreamBuf::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) {
    Send();
    return 0;
  }
  if (m_current == m_start + m_capacity - 1) {
    // A full chunk goes out first; the new character starts the next one
    // rather than being dropped.
    Send();
  }
  *m_current++ = traits_type::to_char_type(c);
  if (c == '\n') Send();
  return 0;
}
