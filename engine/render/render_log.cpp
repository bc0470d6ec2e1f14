#include "engine/render/render_log.h"

namespace {
RenderLogSink g_sink = nullptr;
}

void SetRenderLogSink(RenderLogSink sink) { g_sink = sink; }
RenderLogSink GetRenderLogSink() { return g_sink; }
