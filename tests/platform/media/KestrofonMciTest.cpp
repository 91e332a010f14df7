// kestrofon-mci as a user runs it: one result line per command, flushed, from arguments or standard input;
// a clear message and a non-zero exit for bad input; and it waits while a track plays.
#include "MediaTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>

namespace
{

struct SRun {
    int exitCode = -1;
    std::string output;
    double seconds = 0;
};

std::string Quote(const std::string &text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Runs the tool through the shell with the given arguments and standard input; stderr is dropped.
SRun RunTool(const std::string &arguments, const std::string &input = "")
{
    const char *bin = std::getenv("KESTROFON_BIN_DIR");
    const std::string tool = std::string(bin != nullptr ? bin : ".") + "/kestrofon-mci";
    const std::string command = "printf '%s' " + Quote(input) + " | " + Quote(tool) + " " + arguments + " 2>/dev/null";
    SRun run;
    const auto start = std::chrono::steady_clock::now();
    std::FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return run;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
        run.output += buffer;
    const int status = pclose(pipe);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

} // namespace

TEST(KestrofonMci, PrintsOneLinePerCommandFromTheArguments)
{
    const std::string open = OpenCommand(FixturePath("mpeg1-l3-cbr128.mp3"));
    const SRun run = RunTool(Quote(open) + " 'status mpeg length' 'status mpeg position' 'close mpeg'");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, "0\n0 1000\n0 0\n0\n");
}

TEST(KestrofonMci, ReadsStandardInputAndFailsOnBadCommands)
{
    const std::string input = OpenCommand(FixturePath("mpeg1-l3-cbr128.mp3")) +
                              "\r\n\n   \nstatus mpeg length\nplay cdaudio from 0\njump mpeg\nclose mpeg\nstop mpeg";
    const SRun run = RunTool("", input);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.output, "0\n0 1000\n3\n1\n0\n4\n");
}

TEST(KestrofonMci, WaitsUntilThePlayEnds)
{
    const SRun run = RunTool(Quote(OpenCommand(FixturePath("mpeg1-l3-cbr128.mp3"))) + " 'play mpeg from 0 notify'");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, "0\n0\n");
    EXPECT_GE(run.seconds, 0.9);
}

TEST(KestrofonMci, AnswersUnknownOptionsWithUsage)
{
    EXPECT_EQ(RunTool("--frobnicate").exitCode, 2);
    const SRun help = RunTool("--help");
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.output.find("Usage: kestrofon-mci"), std::string::npos);
}
