#include "TestFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
struct Result {
    int exitCode = -1;
    std::string out, err;
};

std::string ReadAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Tool()
{
    const char *dir = std::getenv("KESTROFON_BIN_DIR");
    return std::string(dir ? dir : "build/bin") + "/kestrofon-info";
}

// Runs kestrofon-info with args in folder cwd and collects what it printed.
Result RunTool(const std::vector<std::string> &args, const std::string &cwd)
{
    ScratchDir dir;
    std::string outPath = dir.Path("out"), errPath = dir.Path("err");
    std::string tool = Tool();
    std::vector<char *> argv{tool.data()};
    std::vector<std::string> copies(args);
    for (std::string &arg : copies)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    pid_t pid = fork();
    if (pid == 0) {
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || err < 0 || chdir(cwd.c_str()) != 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0)
            _exit(127);
        execv(argv[0], argv.data());
        _exit(127);
    }
    Result result;
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    result.out = ReadAll(outPath);
    result.err = ReadAll(errPath);
    return result;
}

std::vector<std::string> Lines(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The golden file holds one expected object per line; each names its file,
// relative to the fixture folder, so the file list is the golden file itself.
// KESTROFON_UPDATE_GOLDEN=1 rewrites it from the tool's output (review the diff).
// The fixtures' tags hold ASCII and Windows-1252 letters below 0x80 or from
// 0xA0 up, which read alike as text and as bytes: both forms match the file.
TEST(InfoToolTest, JsonMatchesGolden)
{
    for (const char *form : {"--json", "--json-bytes"}) {
        SCOPED_TRACE(form);
        std::string goldenPath = Fixture("golden/kestrofon-info.jsonl");
        std::vector<std::string> golden = Lines(ReadAll(goldenPath));
        ASSERT_GT(golden.size(), 20u);
        std::vector<std::string> args{form};
        const std::string prefix = "{\"path\":\"";
        for (const std::string &line : golden) {
            ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
            args.push_back(line.substr(prefix.size(), line.find('"', prefix.size()) - prefix.size()));
        }
        Result result = RunTool(args, Fixture(""));
        if (const char *update = std::getenv("KESTROFON_UPDATE_GOLDEN"); update && std::string(update) == "1")
            std::ofstream(goldenPath, std::ios::binary) << result.out;
        std::vector<std::string> lines = Lines(result.out);
        ASSERT_EQ(lines.size(), golden.size());
        for (std::size_t i = 0; i < lines.size(); ++i)
            EXPECT_EQ(lines[i], golden[i]) << "file " << args[i + 1];
        // The golden set names one missing file on purpose, and three without frames.
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.err, "kestrofon-info: empty.mp3: no MPEG audio frames found\n"
                              "kestrofon-info: not-an-mp3.mp3: no MPEG audio frames found\n"
                              "kestrofon-info: short.mp3: no MPEG audio frames found\n"
                              "kestrofon-info: missing.mp3: cannot open: No such file or directory\n");
    }
}

// A file that cannot be opened or holds no MPEG audio gets its message on
// standard error and nothing on standard output; the files around it are
// reported as usual, with no blank line left for the ones skipped.
TEST(InfoToolTest, TextMode)
{
    Result result = RunTool({"missing.mp3", "not-an-mp3.mp3", "id3v1-0.mp3", "golden", "empty.mp3"}, Fixture(""));
    EXPECT_EQ(result.out, "File: id3v1-0.mp3\n"
                          "\n"
                          "\n"
                          "--- MP3 Frame information ---\n"
                          "# of frames: 30\n"
                          "Length: 0:01 seconds\n"
                          "MPEG Type: 2 Layer 3\n"
                          "CRC: No\n"
                          "Bitrate: 32 kbps\n"
                          "Sample Rate: 16000\n"
                          "Channel Mode: 3\n"
                          "Emphasis: 0\n"
                          "Copyrighted: No\n"
                          "Original: Yes\n"
                          "\n"
                          "Title: Blank Padded                  \n"
                          "Artist: Caf\xC3\xA9 \"Quoted\" \\ Band\n" // Windows-1252 shown as UTF-8
                          "Album: Tab\there?\n"                      // a control byte
                          "Year: 1999\n"
                          "Comment: A comment of thirty bytes ok!!\n"
                          "Track: 0\n"
                          "Genre: \n");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "kestrofon-info: missing.mp3: cannot open: No such file or directory\n"
                          "kestrofon-info: not-an-mp3.mp3: no MPEG audio frames found\n"
                          "kestrofon-info: golden: cannot open: is a folder\n"
                          "kestrofon-info: empty.mp3: no MPEG audio frames found\n");

    result = RunTool({"id3v1-1.mp3"}, Fixture(""));
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_NE(result.out.find("\nTrack: 12\nGenre: Blues\n"), std::string::npos);
    EXPECT_EQ(result.err, "");
}

// The tool reports MPEG audio alone; a file of another format is said to be one (by its content, whatever its
// name), not walked for frames that its own data would fake, and fails the run.
TEST(InfoToolTest, OtherFormatsAreNamedAndRefused)
{
    Result result = RunTool({"tags/flac.flac", "tags/opus.opus", "tags/aac.m4a", "id3v1-1.mp3"}, Fixture(""));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out.rfind("File: id3v1-1.mp3\n", 0), 0u) << "nothing printed for the others";
    EXPECT_EQ(result.err,
              "kestrofon-info: tags/flac.flac: FLAC audio, not MPEG: kestrofon-info reports MPEG audio only\n"
              "kestrofon-info: tags/opus.opus: Ogg Opus audio, not MPEG: kestrofon-info reports MPEG audio "
              "only\n"
              "kestrofon-info: tags/aac.m4a: MP4 audio, not MPEG: kestrofon-info reports MPEG audio only\n");

    // Scripts still get a line, saying what the file is.
    result = RunTool({"--json", "tags/id3.wav"}, Fixture(""));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.out.find("\"frameCount\":0,"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find(",\"id3v2\":null,\"format\":\"WAV\"}\n"), std::string::npos) << result.out;
}

TEST(InfoToolTest, Usage)
{
    struct Case {
        std::vector<std::string> args;
        int exitCode;
    };
    const Case cases[] = {{{}, 2}, {{"--json"}, 2}, {{"--bogus", "a.mp3"}, 2}};
    for (const Case &c : cases) {
        Result result = RunTool(c.args, Fixture(""));
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(result.out, "");
        EXPECT_NE(result.err.find("usage: kestrofon-info [--json | --json-bytes] FILE...\n"), std::string::npos)
            << result.err;
    }
    // After "--" a name that looks like an option is a file.
    Result result = RunTool({"--json", "--", "--json"}, Fixture(""));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out.rfind("{\"path\":\"--json\",\"ok\":false,", 0), 0u) << result.out;
}

TEST(InfoToolTest, FolderIsAFailure)
{
    Result result = RunTool({"--json", "golden", "short.mp3"}, Fixture(""));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(Lines(result.out).size(), 2u);
    EXPECT_EQ(result.err, "kestrofon-info: golden: cannot open: is a folder\n"
                          "kestrofon-info: short.mp3: no MPEG audio frames found\n");
}
} // namespace
