// Free functions on the engine's 8-bit strings: taking a file path apart at
// its last '/' or '\', joining a folder and a name, case changes, tokens.
#pragma once

#include <string>
#include <utility>

// The text after the last separator (the whole path when there is none).
std::string ExtractFileName(const std::string& path);
// The text up to and including the last separator ("" when there is none).
std::string ExtractFilePath(const std::string& path);
// The path without the extension of its file name.
std::string RemoveExtension(const std::string& path);
// The text after the last '.' of the file name ("" when there is none).
std::string GetFileExtension(const std::string& path);
// folder + name, with a '/' between them unless the folder is empty or ends
// with a separator.
std::string JoinPath(const std::string& folder, const std::string& name);

// Case changes follow the game's code page (win32::SetCodePage).
std::string ToUpper(const std::string& text);
std::string ToLower(const std::string& text);
void MakeUpper(std::string& text);
void MakeLower(std::string& text);

// Cuts source at the first delimiter at or after start: (token, position after
// the delimiter), or (rest, npos) when no delimiter follows or the delimiter
// is the last character. A start of npos gives ("", npos).
std::pair<std::string, std::string::size_type> NextToken(const std::string& source, const std::string& delimiters,
                                                         std::string::size_type start);
// The same without the npos test on start (a start past the end gives ("", npos)).
std::pair<std::string, std::string::size_type> NextTokenAt(const std::string& source, std::string::size_type start,
                                                           const std::string& delimiters);
