// The engine's diagnostic log. Every module reports its failures here with a
// printf-style line. Nothing is written unless the core's log flag is set
// (configuration key LOG "1"); the text goes to the debugger output and is
// appended to the log file, which is opened and closed for each line so that
// it stays complete even when the program dies.
#pragma once

#include <string>

// Empties the file at path and writes the banner. A null path turns file
// output off. Does nothing while the core's log flag is clear. Always true.
bool OpenLog(const char* path, bool fileOutput, bool debuggerOutput);

// Formats one line (cut at 65535 characters) and writes it, adding a line feed
// when the text has none. A null or empty format is ignored.
void LogMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The last line asked for, written or not (the log may be off, as it is
// when the configuration cannot be read): what a start that fails tells
// the user. Empty when none was asked for since the last clear.
std::string LastLogLine();
void ClearLastLogLine();
