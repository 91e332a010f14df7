// The programs' manners on the command line: --help and --version, exit codes
// and messages, the tag text of kestrofon-info's JSON, the panel driver's
// fallback socket. Each program runs as a child with the environment given.
#include "support/ScratchDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <map>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
// A run's outcome. exitCode stays -1 when the fork or the wait fails or a signal ends the child,
// so a crash matches none of the exit codes the tests expect.
struct Result {
    int exitCode = -1;
    std::string out, err;
};

// Without the variable the path is relative, so the tests then have to start in the folder that
// holds build/bin.
std::string Program(const std::string &name)
{
    const char *dir = std::getenv("KESTROFON_BIN_DIR");
    return std::string(dir ? dir : "build/bin") + "/" + name;
}

// Works like Program(). The tests also put this string into the messages they expect, because
// kestrofon-info prints a path the way it was given.
std::string Fixture(const std::string &name)
{
    const char *dir = std::getenv("KESTROFON_FIXTURES");
    return std::string(dir ? dir : "tests/fixtures") + "/" + name;
}

// Runs a program with args; env entries are set (an empty value unsets).
// asNobody: when run as root, the child gives up root first.
Result RunProgram(const std::string &name, std::vector<std::string> args,
                  const std::map<std::string, std::string> &env = {}, bool asNobody = false)
{
    ScratchDir dir("kestrofon-tools");
    chmod(dir.Path().c_str(), 0777);
    const std::string outPath = dir.Path("out"), errPath = dir.Path("err");
    const std::string program = Program(name);
    args.insert(args.begin(), program);
    // execv() takes pointers to writable characters. These point into the strings of args, so args
    // must not change from here on.
    std::vector<char *> argv;
    for (std::string &arg : args)
        argv.push_back(arg.data());
    // The null pointer is how execv() finds the end of the list.
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // Done after the fork, so the changes reach the child alone and the next test starts with
        // the environment it expects.
        for (const auto &[key, value] : env) {
            if (value.empty())
                unsetenv(key.c_str());
            else
                setenv(key.c_str(), value.c_str(), 1);
        }
        // Output goes to files, not pipes: the parent can wait first and read afterwards, with no
        // child stuck on a full pipe. They are opened before root is given up.
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        // _exit() leaves out the exit handlers and the stdio buffers copied from the test process,
        // which exit() would run and flush a second time.
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0)
            _exit(127);
        // The group has to go first: once the user id has changed, the process may no longer
        // change its group. A failure gives 126, apart from the 127 of a failed start.
        if (asNobody && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(126);
        execv(argv[0], argv.data());
        // Reached only when execv() fails, for example because the program has not been built.
        _exit(127);
    }
    Result result;
    int status = 0;
    // WEXITSTATUS means something only for a child that exited by itself, hence the WIFEXITED test
    // before it.
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    result.out = ReadBytes(outPath);
    result.err = ReadBytes(errPath);
    return result;
}

std::string Version()
{
    return KESTROFON_VERSION;
}

TEST(Tools, EveryProgramAnswersHelpAndVersion)
{
    // Qt's offscreen platform lets the player start on a machine without a display.
    const std::map<std::string, std::string> offscreen{{"QT_QPA_PLATFORM", "offscreen"}};
    for (const char *name :
         {"kestrofon", "kestrofon-info", "kestrofon-mci", "kestrofon-paneld", "kestrofon-snapshot"}) {
        Result version = RunProgram(name, {"--version"}, offscreen);
        EXPECT_EQ(version.exitCode, 0) << name;
        // Compared whole: one line with the name and the version, and nothing else on standard
        // output.
        EXPECT_EQ(version.out, std::string(name) + " " + Version() + "\n");
        Result help = RunProgram(name, {"--help"}, offscreen);
        EXPECT_EQ(help.exitCode, 0) << name;
        // The first letter is left out so that both "Usage: " and "usage: " match.
        EXPECT_NE(help.out.find("sage: "), std::string::npos) << name << ": " << help.out;
        EXPECT_NE(help.out.find(std::string(name) + " "), std::string::npos) << name << ": " << help.out;
        if (std::string(name) != "kestrofon") { // Qt may speak of the environment there
            EXPECT_EQ(help.err, "") << name;
        }
    }
    // The player's own option: a code page the converter cannot use is refused.
    Result bad = RunProgram("kestrofon", {"--tag-codepage", "UTF-16"}, offscreen);
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_NE(bad.err.find("'UTF-16' is not a code page"), std::string::npos) << bad.err;
    EXPECT_NE(RunProgram("kestrofon", {"--help"}, offscreen).out.find("--tag-codepage <codepage>"), std::string::npos);
}

// A file with an ID3v1 tag whose title, artist and album are these bytes.
std::string TaggedFile(ScratchDir &dir, const std::string &title, const std::string &artist)
{
    std::string bytes = ReadBytes(Fixture("id3v1-1.mp3"));
    // An ID3v1 tag is the last 128 bytes of a file, so the fixture must end with one.
    const std::size_t tag = bytes.size() - 128;
    // Title and artist are 30 bytes each, right after the three bytes "TAG". Clearing all 60 keeps
    // the end of a longer old text from showing behind a shorter new one.
    for (std::size_t i = 0; i < 60; ++i)
        bytes[tag + 3 + i] = '\0';
    // Replaces as many bytes as it inserts, so the tag stays at the end of the file. A text over
    // 30 bytes would run into the next field.
    bytes.replace(tag + 3, title.size(), title);
    bytes.replace(tag + 33, artist.size(), artist);
    const std::string path = dir.Path("tagged.mp3");
    WriteBytes(path, bytes);
    return path;
}

// Plain search, no JSON parser: the first "key":" counts, with no blank around the colon, and the
// value ends at the next quote, even an escaped one. In {"title":"abc"} the match is at 1, the
// start text is 9 long, and the 3 characters from 10 are returned.
std::string Field(const std::string &json, const std::string &key)
{
    const std::string start = "\"" + key + "\":\"";
    const std::size_t at = json.find(start);
    if (at == std::string::npos)
        return "<none>";
    return json.substr(at + start.size(), json.find('"', at + start.size()) - at - start.size());
}

TEST(Tools, InfoJsonGivesTextAndJsonBytesGivesTheBytes)
{
    ScratchDir dir("kestrofon-info");
    const std::string privet = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"; // Привет in UTF-8
    const std::string path = TaggedFile(dir, privet, "\xCF\xF0\xE8\xE2\xE5\xF2");  // and in CP1251

    Result text = RunProgram("kestrofon-info", {"--json", path}, {{"KESTROFON_TAG_CODEPAGE", "cp1251"}});
    EXPECT_EQ(text.exitCode, 0) << text.err;
    EXPECT_EQ(Field(text.out, "title"), privet);  // UTF-8 reads as itself
    EXPECT_EQ(Field(text.out, "artist"), privet); // CP1251 as the variable says

    Result bytes = RunProgram("kestrofon-info", {"--json-bytes", path}, {{"KESTROFON_TAG_CODEPAGE", "cp1251"}});
    // Each byte becomes the character of the same number, whatever the variable says: 0xD0 is
    // U+00D0, written C3 90, and 0x9F is U+009F, written C2 9F.
    EXPECT_EQ(Field(bytes.out, "title"),
              "\xC3\x90\xC2\x9F\xC3\x91\xC2\x80\xC3\x90\xC2\xB8\xC3\x90\xC2\xB2\xC3\x90\xC2\xB5\xC3\x91\xC2\x82");
    EXPECT_EQ(Field(bytes.out, "artist"), "\xC3\x8F\xC3\xB0\xC3\xA8\xC3\xA2\xC3\xA5\xC3\xB2");

    // The empty value unsets the variable, so a setting in the tester's own environment cannot
    // change the result.
    Result plain = RunProgram("kestrofon-info", {path}, {{"KESTROFON_TAG_CODEPAGE", ""}});
    EXPECT_NE(plain.out.find("\nTitle: " + privet + "\n"), std::string::npos);
    EXPECT_NE(plain.out.find("\nArtist: \xC3\x8F\xC3\xB0\xC3\xA8\xC3\xA2\xC3\xA5\xC3\xB2\n"),
              std::string::npos); // Windows-1252

    Result refused = RunProgram("kestrofon-info", {path}, {{"KESTROFON_TAG_CODEPAGE", "no-such-code-page"}});
    EXPECT_EQ(refused.exitCode, 2);
    // Nothing is printed for the file: the bad name stops the program before any report.
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, "kestrofon-info: KESTROFON_TAG_CODEPAGE: 'no-such-code-page' is not a code page this "
                           "system converts from ASCII-compatible bytes (see iconv -l)\n");
}

TEST(Tools, InfoOnAFileWithoutFramesSaysSoAndFails)
{
    Result result = RunProgram("kestrofon-info", {Fixture("not-an-mp3.mp3"), Fixture("id3v1-1.mp3")});
    // One bad file is enough for exit code 1, though the file after it is still reported.
    EXPECT_EQ(result.exitCode, 1);
    // rfind() with position 0 tries only the very start, so this is a test for a prefix.
    EXPECT_EQ(result.out.rfind("File: " + Fixture("id3v1-1.mp3") + "\n", 0), 0u) << result.out; // only the next file
    EXPECT_EQ(result.err, "kestrofon-info: " + Fixture("not-an-mp3.mp3") + ": no MPEG audio frames found\n");
}

TEST(Tools, PaneldNamesItsFallbackSocketAndTheRightsItNeeds)
{
    // Run without root, since root could use the fallback folder and the refusal expected here
    // would not come. For a tester who is not root the flag changes nothing.
    Result result = RunProgram("kestrofon-paneld", {"--simulate"}, {{"XDG_RUNTIME_DIR", ""}}, true);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err.rfind("kestrofon-paneld: XDG_RUNTIME_DIR is not set (or not an absolute path): falling back "
                               "to /run/kestrofon/zebkola, which needs root, or a folder /run/kestrofon that this "
                               "user owns and nobody else can write\n",
                               0),
              0u)
        << result.err;
    Result help = RunProgram("kestrofon-paneld", {"--help"});
    EXPECT_NE(help.out.find("falls back to /run/kestrofon/zebkola, which\n                 needs root"),
              std::string::npos);
}
} // namespace
