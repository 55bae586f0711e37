/*
 * Turns the argument list into a run mode and an exit delay. Boost parses the words into a map,
 * from which one branch is taken, so help wins over redirecttest and that over delayOnExit. Parse
 * failures and stray words only add text to errorOutput.
 */
#include "CommandLine.h"

#include <boost/program_options.hpp>

#include <exception>

namespace Brannor::Velk {

namespace po = boost::program_options;

bool parseCommandLine(const std::vector<std::string>& arguments, CommandLineOptions& options,
                      std::string& errorOutput) {
    po::options_description generic("Generic Options");
    generic.add_options()("help,h", "")("redirecttest", "")("delayOnExit", po::value<std::int32_t>(), "");
    po::options_description all;
    all.add(generic).add_options()("positional-words", po::value<std::vector<std::string>>(), "");
    po::positional_options_description positional;
    // The -1 lets this option take any number of words, so stray words reach the warning below
    // instead of failing the parse.
    positional.add("positional-words", -1);

    // Long names in full only (no guessing), no slash options, case-sensitive.
    const int style = po::command_line_style::allow_long | po::command_line_style::long_allow_adjacent |
                      po::command_line_style::long_allow_next | po::command_line_style::allow_short |
                      po::command_line_style::allow_dash_for_short | po::command_line_style::short_allow_adjacent |
                      po::command_line_style::short_allow_next | po::command_line_style::allow_sticky;

    po::variables_map values;
    try {
        // The program path is a positional word like any other.
        po::store(po::command_line_parser(arguments).options(all).positional(positional).style(style).run(),
                  values);
        po::notify(values);
    } catch (const std::exception& error) {
        // Nothing has been written to options yet, so the caller's mode and delay stay as they
        // were.
        errorOutput += std::string(error.what()) + "\n" + kUsageText;
        return true;
    }

    if (values.count("help")) {
        options.mode = RunMode::Usage;
    } else if (values.count("redirecttest")) {
        options.mode = RunMode::RedirectTest;
    } else if (values.count("delayOnExit")) {
        // The mode is left alone: "--delayOnExit 500" sets 500 and keeps service mode.
        options.delayOnExitMs = values["delayOnExit"].as<std::int32_t>();
    } else if (arguments.size() > 1) {
        errorOutput += "WARNING: unknown parameter given: " + arguments[1] + "\n\n" + kUsageText;
    }
    return true;
}

}  // namespace Brannor::Velk
