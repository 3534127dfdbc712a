#pragma once

#include <cstddef>

// The generated table of compiled-in resources.
namespace ovrin::assets::data {

struct Entry
{
    const char *path;       // begins with "/"
    const char *compressed; // Brotli stream
    std::size_t compressedSize;
    std::size_t size;       // size once decompressed
};

struct Alias
{
    const char *name; // base name of a hashed file, e.g. "gpus_working"
    const char *path;
};

extern const Entry kEntries[];
extern const std::size_t kEntryCount;
extern const Alias kAliases[];
extern const std::size_t kAliasCount;

} // namespace ovrin::assets::data
