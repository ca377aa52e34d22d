/*
 * Ties number reading and the register views to CLI11. numberIn wraps parseNumber as a validator
 * that rewrites the argument, and addViewOptions binds flags to the fields of a ViewOptions, which
 * view() and order() turn into enum values after parsing. The ViewOptions must outlive the parse,
 * since CLI11 writes into it by reference.
 */
#include "options.h"

#include "numbers.h"

#include <vector>

namespace vantorctl {

// The first flag set wins, though addViewOptions makes the flags exclude one another. int16 is not
// tested because its view is also the result when no flag is set.
View ViewOptions::view() const
{
    if (uint16)
        return View::UInt16;
    if (hex)
        return View::Hex;
    if (int32)
        return View::Int32;
    if (uint32)
        return View::UInt32;
    if (real)
        return View::Float;
    return View::Int16;
}

WordOrder ViewOptions::order() const { return wordOrder == "high-first" ? WordOrder::HighFirst : WordOrder::LowFirst; }

CLI::Validator numberIn(long long lowest, long long highest)
{
    // CLI11 itself would read "010" as octal 8; the text it converts is the
    // number's plain decimal, or it never gets there.
    return CLI::Validator(
        [lowest, highest](std::string& text) {
            std::string error;
            const std::optional<long long> number = parseNumber(text, lowest, highest, error);
            if (!number)
                return error;
            // CLI11 goes on with the rewritten text, so "0x10" arrives as "16". This needs
            // transform(), since check() discards the change. Returning an empty string means
            // success.
            text = std::to_string(*number);
            return std::string();
        },
        "in [" + std::to_string(lowest) + " - " + std::to_string(highest) + "]");
}

void addViewOptions(CLI::App& app, ViewOptions& options, bool withWordOrder)
{
    const char* group = "Views (one at most; registers only)";
    std::vector<CLI::Option*> views = {
        app.add_flag("--int16", options.int16, "16-bit signed (the default)")->group(group),
        app.add_flag("--uint16", options.uint16, "16-bit unsigned")->group(group),
        app.add_flag("--hex", options.hex, "16-bit hexadecimal")->group(group),
        app.add_flag("--int32", options.int32, "32-bit signed over two registers; COUNT counts values")->group(group),
        app.add_flag("--uint32", options.uint32, "32-bit unsigned over two registers; COUNT counts values")
            ->group(group),
        app.add_flag("--float", options.real, "32-bit float over two registers; COUNT counts values")->group(group),
    };
    for (CLI::Option* one : views)
        for (CLI::Option* other : views)
            if (one != other)
                one->excludes(other);
    // Without the option, wordOrder keeps its default and order() gives LowFirst.
    if (withWordOrder)
        app.add_option("--word-order", options.wordOrder,
                       "32-bit views: the register that holds the low 16 bits comes first (low-first, as mbpoll "
                       "without -B) or the high 16 bits do (high-first, mbpoll -B)")
            ->check(CLI::IsMember({"low-first", "high-first"}))
            ->capture_default_str()
            ->group(group);
}

} // namespace vantorctl
