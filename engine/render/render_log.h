// Where this module's log lines go until the engine-wide log is linked in.
#pragma once

using RenderLogSink = void (*)(const char* text);

// Installs the receiver of the module's log lines; null discards them.
void SetRenderLogSink(RenderLogSink sink);
RenderLogSink GetRenderLogSink();
