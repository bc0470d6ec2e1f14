// How a scene database opens the files it names: an input stream per name,
// handed back when done. The file loaders of the scene items implement it;
// the database only holds a pointer to one.
#pragma once

#include <istream>

class CLoader {
public:
    virtual ~CLoader() = default;
    // Null when the file does not open. The mode is a set of std::ios flags.
    virtual std::istream* Open(const char* name, std::ios::openmode mode) = 0;
    // Takes back a stream that Open returned; null is accepted.
    virtual void Close(std::istream* stream) = 0;
};

// The mode in which every database file is opened: input and binary.
inline constexpr std::ios::openmode kLoaderOpenMode = std::ios::in | std::ios::binary;
