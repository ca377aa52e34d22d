// Reading a tag file (YAML): every mistake is collected with its line and
// what was expected, so that a user fixes the file in one go and nothing is
// polled from a file that has one.
#pragma once

#include "config.h"

#include <functional>
#include <string>
#include <vector>

namespace gateway {

struct LoadResult {
    Config config;
    std::vector<std::string> errors; // "FILE:LINE: what is wrong: expected ..."
    bool ok() const { return errors.empty(); }
};

// Environment look-up, so that tests can give their own.
using Environment = std::function<const char*(const char* name)>;
Environment processEnvironment();

// `name` is the file's name as messages print it.
LoadResult parseTagFile(const std::string& text, const std::string& name, const Environment& environment);
LoadResult loadTagFile(const std::string& path, const Environment& environment);

// --device NAME=HOST:PORT and --broker HOST:PORT; false with a message.
bool overrideDevice(Config& config, const std::string& assignment, std::string& error);
bool overrideBroker(Config& config, const std::string& endpoint, std::string& error);

} // namespace gateway
