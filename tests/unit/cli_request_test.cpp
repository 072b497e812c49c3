// How `tavo` reads a command: which arguments start the window, which make a command for the
// running app, and which are wrong usage (exit status 2).
#include "app/cli/cli_request.h"

#include <gtest/gtest.h>

namespace tavo {
namespace {

TEST(CliRequest, ArgumentsThatStartTheWindowAreNoCommand) {
    for (const QStringList& arguments : {QStringList{}, QStringList{QStringLiteral("-platform"), QStringLiteral("offscreen")},
                                         QStringList{QStringLiteral("--reverse")}}) {
        EXPECT_FALSE(parseCliRequest(arguments).has_value()) << arguments.join(' ').toStdString();
    }
}

TEST(CliRequest, CommandsWithTheirArgumentsAndOptions) {
    struct Case {
        QStringList arguments;
        CliRequest expected;
    };
    const Case cases[] = {
        {{"status"}, {CliCommand::status, {}, {}, false}},
        {{"status", "--json"}, {CliCommand::status, {}, {}, true}},
        {{"endpoints", "--json"}, {CliCommand::endpoints, {}, {}, true}},
        {{"connect"}, {CliCommand::connect, {}, {}, false}},
        {{"connect", "测试网关"}, {CliCommand::connect, "测试网关", {}, false}},
        {{"connect", "--json", "ep-lab-1"}, {CliCommand::connect, "ep-lab-1", {}, true}},
        // A name that looks like an option, after "--".
        {{"connect", "--", "-odd-"}, {CliCommand::connect, "-odd-", {}, false}},
        {{"disconnect"}, {CliCommand::disconnect, {}, {}, false}},
        {{"show"}, {CliCommand::show, {}, {}, false}},
        {{"diagnose"}, {CliCommand::diagnose, {}, {}, false}},
        {{"diagnose", "-o", "out.tar.gz"}, {CliCommand::diagnose, {}, "out.tar.gz", false}},
        {{"diagnose", "--output", "/tmp/r.tgz", "--json"}, {CliCommand::diagnose, {}, "/tmp/r.tgz", true}},
        {{"diagnose", "--output=r.tgz"}, {CliCommand::diagnose, {}, "r.tgz", false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const auto parsed = parseCliRequest(c.arguments);
        ASSERT_TRUE(parsed.has_value());
        ASSERT_TRUE(std::holds_alternative<CliRequest>(*parsed)) << std::get<CliUsageError>(*parsed).message.toStdString();
        EXPECT_EQ(std::get<CliRequest>(*parsed), c.expected);
    }
}

TEST(CliRequest, WrongUsageIsReportedWithWhatIsWrong) {
    struct Case {
        QStringList arguments;
        const char* says;
    };
    const Case cases[] = {
        {{"stauts"}, "unknown command 'stauts'"},
        {{"connect", "a", "b"}, "at most one endpoint"},
        {{"status", "extra"}, "no argument"},
        {{"status", "--verbose"}, "unknown option '--verbose'"},
        {{"connect", "-o", "x"}, "unknown option '-o'"},
        {{"diagnose", "-o"}, "needs a file name"},
        {{"diagnose", "--output="}, "needs a file name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const auto parsed = parseCliRequest(c.arguments);
        ASSERT_TRUE(parsed.has_value());
        ASSERT_TRUE(std::holds_alternative<CliUsageError>(*parsed));
        EXPECT_TRUE(std::get<CliUsageError>(*parsed).message.contains(QString::fromUtf8(c.says)))
            << std::get<CliUsageError>(*parsed).message.toStdString();
    }
}

} // namespace
} // namespace tavo
