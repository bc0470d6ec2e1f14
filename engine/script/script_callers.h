// Who enters the script interpreter: a count kept in the test builds.
//
// Every function that runs Lua code (a script's entry points, the manager's
// notifications, the root script, the saved arrays, the debugger's
// assignments, the game's text commands) calls NoteScriptEntry just before
// it enters the interpreter. In a build with ORVEX_SCRIPT_CALLERS (the
// sanitizer and fuzzing builds; see engine/script/CMakeLists.txt), and only
// when the environment variable ORVEX_SCRIPT_CALLERS names a folder, each
// call counts the stack that made it; at exit the process writes its counts
// to one file in that folder, which tools/callgraph/check_callers.py reads.
// Otherwise the call does nothing and nothing is written.
#pragma once

void NoteScriptEntry();
