/*
 * Wraps the decoder that the loaded module makes in an IDecoder and adds ReplayGain to it. Open
 * gets the module's opener through LoadMp4Module and passes it to OpenWith, which has the module
 * open the input, checks the track and hands both objects to a new CMp4Stream. The constructor
 * reads the gain tags once; Read then takes samples from the module and runs the gain stage over
 * them in place. The opener found for a path, or its absence, is remembered for the life of the
 * process.
 */
#include "platform/media/Mp4Stream.h"

#include "platform/media/MediaCodes.h"

#include <dlfcn.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>

namespace
{

// "0.988525" as the tag tools write a peak: a fraction of full scale, above it where the audio clipped.
std::optional<double> ParsePeak(const char *text)
{
    // from_chars takes no leading blanks, so they are skipped here. Text after the number is
    // ignored, while "0", "-0.5", "nan" and "2000" all give nullopt.
    while (*text == ' ')
        ++text;
    double value = 0;
    const auto result = std::from_chars(text, text + std::strlen(text), value);
    if (result.ec != std::errc() || !std::isfinite(value) || value <= 0 || value > 1000)
        return std::nullopt;
    return value;
}

std::optional<SReplayGainValue> ReadGain(const IMp4Audio &audio, const char *gainName, const char *peakName)
{
    const char *gainText = audio.Tag(gainName);
    if (gainText == nullptr)
        return std::nullopt;
    const std::optional<double> gain = ParseGainText(gainText);
    if (!gain)
        return std::nullopt;
    // A peak of 0.0 means none is known: ParsePeak never returns zero, so a missing or unreadable
    // peak can't be mistaken for a real one, and the gain is still used.
    SReplayGainValue value{*gain, 0.0};
    if (const char *peakText = audio.Tag(peakName))
        value.peak = ParsePeak(peakText).value_or(0.0);
    return value;
}

} // namespace

bool CMp4Stream::Sniff(const unsigned char *head, std::size_t size)
{
    if (size < 12 || std::memcmp(head + 4, "ftyp", 4) != 0)
        return false;
    // The first byte is widened before its shift, since 0x80 or more shifted by 24 would not fit
    // an int.
    const std::uint32_t box = static_cast<std::uint32_t>(head[0]) << 24 | head[1] << 16 | head[2] << 8 | head[3];
    return box >= 12; // the type and a major brand
}

CMp4Stream::CMp4Stream(std::unique_ptr<IByteInput> input, std::unique_ptr<IMp4Audio> audio)
    : m_input(std::move(input)), m_audio(std::move(audio))
{
    m_gainTags.track = ReadGain(*m_audio, "replaygain_track_gain", "replaygain_track_peak");
    m_gainTags.album = ReadGain(*m_audio, "replaygain_album_gain", "replaygain_album_peak");
}

int CMp4Stream::Open(std::unique_ptr<IByteInput> input, std::unique_ptr<IDecoder> &decoder,
                     const std::atomic<bool> *cancel)
{
    // Initialised once, even when several threads open at the same time. A null result stays too,
    // so a module installed later is found only after a restart.
    static Mp4AudioOpener *const opener = LoadMp4Module(Mp4ModulePath());
    return OpenWith(opener, std::move(input), decoder, cancel);
}

int CMp4Stream::OpenWith(Mp4AudioOpener *opener, std::unique_ptr<IByteInput> input, std::unique_ptr<IDecoder> &decoder,
                         const std::atomic<bool> *cancel)
{
    decoder.reset();
    if (opener == nullptr)
        return kMediaErrNoModule;
    IMp4Audio *opened = nullptr;
    const int result = opener(input.get(), cancel, &opened);
    // Owned from here, so each return below deletes what the module made, and does so before
    // input, which it may still read from, is destroyed.
    std::unique_ptr<IMp4Audio> audio(opened);
    if (result != kMediaOk)
        return result;
    if (audio == nullptr || audio->Rate() == 0 || audio->Channels() < 1 || audio->Channels() > 2)
        return kMediaErrNotMpegAudio;
    decoder.reset(new CMp4Stream(std::move(input), std::move(audio)));
    return kMediaOk;
}

long CMp4Stream::Read(std::int16_t *dest, std::size_t maxFrames)
{
    const long frames = m_audio->Read(dest, maxFrames);
    // The stage counts samples, not frames: 1000 stereo frames are 2000 values. Zero and negative
    // results pass through untouched.
    if (frames > 0)
        ApplyGainStage(m_gain, dest, static_cast<std::size_t>(frames) * m_audio->Channels());
    return frames;
}

std::string Mp4ModulePath()
{
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return {};
    return (program.parent_path() / KESTROFON_MP4_MODULE_FROM_BIN / kMp4ModuleName).string();
}

Mp4AudioOpener *LoadMp4Module(const std::string &path)
{
    static std::mutex lock;
    static std::map<std::string, Mp4AudioOpener *> loaded;
    const std::lock_guard<std::mutex> guard(lock);
    if (const auto found = loaded.find(path); found != loaded.end())
        return found->second;
    // Stays null on either failure below. RTLD_NOW makes a library or symbol that the module lacks
    // fail here, where it is reported, and not in the middle of playing.
    Mp4AudioOpener *opener = nullptr;
    // Kept loaded for good: decoders it made may live until the program ends.
    if (void *handle = path.empty() ? nullptr : dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
        opener = reinterpret_cast<Mp4AudioOpener *>(dlsym(handle, kMp4OpenSymbol));
        if (opener == nullptr)
            std::fprintf(stderr, "kestrofon: %s has no %s; AAC files are not played\n", path.c_str(), kMp4OpenSymbol);
    } else {
        std::fprintf(stderr, "kestrofon: %s; AAC files are not played (the kestrofon-ffmpeg package plays them)\n",
                     path.empty() ? "cannot find the program's own folder" : dlerror());
    }
    // Failures are stored as well, which keeps the message to one per path.
    loaded.emplace(path, opener);
    return opener;
}
