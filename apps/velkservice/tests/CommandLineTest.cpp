/*
 * Runs parseCommandLine over a table of argument lists and compares the mode, the exit delay and
 * the start of the error text with each row. Rows with bad arguments still expect the call to
 * return true: the problem shows in the error text, while the mode stays Service and the delay 0.
 */
#include "CommandLine.h"

#include <gtest/gtest.h>

namespace Brannor::Velk {
namespace {

struct CommandLineCase {
    std::vector<std::string> arguments;  // after the program path
    RunMode mode;
    std::int32_t delay;
    std::string errorStart;  // empty: no error output
};

class CommandLineTable : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLineTable, SelectsModeAndDelay) {
    const CommandLineCase& c = GetParam();
    // The first element is the program path, which the parser has to skip: the row without
    // arguments expects no warning about an unknown parameter.
    std::vector<std::string> arguments{"/some/where/Hollin"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    CommandLineOptions options;
    std::string errors;
    EXPECT_TRUE(parseCommandLine(arguments, options, errors));
    EXPECT_EQ(options.mode, c.mode);
    EXPECT_EQ(options.delayOnExitMs, c.delay);
    if (c.errorStart.empty()) {
        EXPECT_EQ(errors, "");
    } else {
        // rfind from position 0 can match only at the very start, so this is a prefix test.
        EXPECT_EQ(errors.rfind(c.errorStart, 0), 0U) << errors;
        EXPECT_TRUE(errors.ends_with(kUsageText)) << errors;
    }
}

// Some rows pin less obvious outcomes: -5 is accepted as a delay, --help wins over --redirecttest,
// --redirect is not taken as short for --redirecttest, and the 100 given along with --redirecttest
// comes out as 0. Tests are named by row index, so a row inserted in the middle renames those
// after it.
INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLineTable,
    ::testing::Values(CommandLineCase{{}, RunMode::Service, 0, ""},
                      CommandLineCase{{"foo"}, RunMode::Service, 0, "WARNING: unknown parameter given: foo\n\nUsage:"},
                      CommandLineCase{{"--foo"}, RunMode::Service, 0, "unrecognised option '--foo'\n"},
                      CommandLineCase{{"--delayOnExit=abc"}, RunMode::Service, 0, "the argument ('abc')"},
                      CommandLineCase{{"--delayOnExit"}, RunMode::Service, 0, "the required argument"},
                      CommandLineCase{{"--delayOnExit", "500"}, RunMode::Service, 500, ""},
                      CommandLineCase{{"--delayOnExit=500"}, RunMode::Service, 500, ""},
                      CommandLineCase{{"--delayOnExit=-5"}, RunMode::Service, -5, ""},
                      CommandLineCase{{"-h"}, RunMode::Usage, 0, ""},
                      CommandLineCase{{"--help"}, RunMode::Usage, 0, ""},
                      CommandLineCase{{"--help", "--redirecttest"}, RunMode::Usage, 0, ""},
                      CommandLineCase{{"--help=1"}, RunMode::Service, 0, "option '--help' does not take"},
                      CommandLineCase{{"--redirecttest", "--delayOnExit", "100"}, RunMode::RedirectTest, 0, ""},
                      CommandLineCase{{"--redirect"}, RunMode::Service, 0, "unrecognised option '--redirect'"},
                      CommandLineCase{{"--HELP"}, RunMode::Service, 0, "unrecognised option '--HELP'"},
                      CommandLineCase{{"/help"}, RunMode::Service, 0, "WARNING: unknown parameter given: /help"}),
    [](const ::testing::TestParamInfo<CommandLineCase>& info) { return std::to_string(info.index); });

}  // namespace
}  // namespace Brannor::Velk
