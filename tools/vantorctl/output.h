// What the commands print: tables and lines for people, JSON for scripts,
// messages on standard error.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

namespace vantorctl {

// Local time with milliseconds: "2024-06-01 12:00:01.250".
std::string timestampNow();

// One JSON document on one line.
void printJson(const nlohmann::json& document);

// Rows of a label and a value, labels padded to one width.
void printRows(const std::string& heading, const std::vector<std::pair<std::string, std::string>>& rows);

// "vantorctl: message" on standard error.
void printError(const std::string& message);

// Under --json every failure is a document on standard output as well, so
// that a script reading only that stream learns why:
// {"error": {"kind": "usage", "text": "...", "exit": 2}}, with the poll's
// "time" beside "error" when one is given. `kind` follows the exit code.
void printErrorDocument(int exitCode, const std::string& text, const std::string& time = std::string());

// Whether this run printed an error document, and the last message
// printError gave: a run that fails without a document of its own gets one
// from the main program.
bool errorDocumentPrinted();
std::string lastErrorMessage();

} // namespace vantorctl
