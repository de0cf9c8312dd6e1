#pragma once
// The company-database schema files the build embeds (cmake/EmbedSchema.cmake
// generates their definition from schema/*.sql).
#include <cstddef>

namespace wcv::db::schema {

struct File {
    const char* name;
    const char* text;
};
// In the order of their names, ended by {nullptr, nullptr}.
extern const File files[];
extern const std::size_t fileCount;

} // namespace wcv::db::schema
