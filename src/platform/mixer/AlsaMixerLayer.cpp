#include "platform/mixer/AlsaMixerLayer.h"

#include "platform/mixer/AlsaMixerDevice.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

namespace
{

struct PcmCloser {
    void operator()(snd_pcm_t *pcm) const { snd_pcm_close(pcm); }
};

struct ConfigUnref {
    void operator()(snd_config_t *top) const { snd_config_unref(top); }
};

struct ConfigDelete {
    void operator()(snd_config_t *node) const { snd_config_delete(node); }
};

// The ALSA sample format of an integer PCM wave format, or SND_PCM_FORMAT_UNKNOWN.
snd_pcm_format_t SampleFormat(const WaveFormat &format)
{
    if (format.formatTag != kWaveFormatPcm || format.channels == 0 || format.samplesPerSec == 0)
        return SND_PCM_FORMAT_UNKNOWN;
    // A consistent block size and byte rate, as the classic wave output insists on.
    const std::uint32_t block = format.channels * ((format.bitsPerSample + 7u) / 8u);
    if (format.blockAlign != block || format.avgBytesPerSec != format.samplesPerSec * block)
        return SND_PCM_FORMAT_UNKNOWN;
    switch (format.bitsPerSample) {
    case 8:
        return SND_PCM_FORMAT_U8;
    case 16:
        return SND_PCM_FORMAT_S16_LE;
    case 24:
        return SND_PCM_FORMAT_S24_3LE;
    case 32:
        return SND_PCM_FORMAT_S32_LE;
    default:
        return SND_PCM_FORMAT_UNKNOWN;
    }
}

// The sound cards: each has its control device /dev/snd/controlC<n>. One look at the folder costs far less than
// snd_card_next, which tries to open every possible card number in turn.
std::uint32_t CountCards()
{
    std::uint32_t count = 0;
    std::error_code error;
    for (std::filesystem::directory_iterator it("/dev/snd", error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        constexpr std::string_view prefix = "controlC";
        if (name.size() > prefix.size() && name.starts_with(prefix) &&
            std::all_of(name.begin() + prefix.size(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
            ++count;
    }
    return count;
}

} // namespace

CAlsaMixerLayer::CAlsaMixerLayer(std::string pcmName, std::string ctlName)
    : m_pcmName(std::move(pcmName)), m_ctlName(std::move(ctlName))
{
}

std::uint32_t CAlsaMixerLayer::DeviceCount()
{
    std::uint32_t count = CountCards();

    // A sound server's control interface is a plugin, not a card, and a machine may have no card at all.
    // Reading the configuration tells without connecting to the server.
    snd_config_t *rawTop = nullptr;
    if (snd_config_update_ref(&rawTop) < 0)
        return count;
    std::unique_ptr<snd_config_t, ConfigUnref> top(rawTop);
    snd_config_t *rawDefinition = nullptr;
    if (snd_config_search_definition(top.get(), "ctl", m_ctlName.c_str(), &rawDefinition) < 0)
        return count;
    std::unique_ptr<snd_config_t, ConfigDelete> definition(rawDefinition);
    snd_config_t *typeNode = nullptr;
    const char *type = nullptr;
    if (snd_config_search(definition.get(), "type", &typeNode) == 0 && snd_config_get_string(typeNode, &type) == 0 &&
        std::strcmp(type, "hw") != 0)
        ++count;
    return count;
}

int CAlsaMixerLayer::DefaultOutputMixer(const WaveFormat &format, std::uint32_t &mixerId)
{
    const snd_pcm_format_t sampleFormat = SampleFormat(format);
    if (sampleFormat == SND_PCM_FORMAT_UNKNOWN)
        return -EINVAL;

    snd_pcm_t *rawPcm = nullptr;
    int err = snd_pcm_open(&rawPcm, m_pcmName.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
    if (err < 0)
        return err;
    std::unique_ptr<snd_pcm_t, PcmCloser> pcm(rawPcm);

    // Narrowing the configuration space asks the device whether it takes the format; committing it would also
    // set up a stream, which the probe does not need.
    snd_pcm_hw_params_t *params = nullptr;
    snd_pcm_hw_params_alloca(&params);
    if ((err = snd_pcm_hw_params_any(pcm.get(), params)) < 0 ||
        (err = snd_pcm_hw_params_set_access(pcm.get(), params, SND_PCM_ACCESS_RW_INTERLEAVED)) < 0 ||
        (err = snd_pcm_hw_params_set_format(pcm.get(), params, sampleFormat)) < 0 ||
        (err = snd_pcm_hw_params_set_channels(pcm.get(), params, format.channels)) < 0 ||
        (err = snd_pcm_hw_params_set_rate(pcm.get(), params, format.samplesPerSec, 0)) < 0)
        return err;

    mixerId = kDefaultMixerId;
    return 0;
}

int CAlsaMixerLayer::Open(std::uint32_t mixerId, std::unique_ptr<CMixerDevice> &device)
{
    device.reset();
    if (mixerId != kDefaultMixerId)
        return -ENODEV;
    return CAlsaMixerDevice::Open(m_ctlName, device);
}

int CAlsaMixerLayer::OpenDefaultOutputMixer(const WaveFormat &format, std::uint32_t &mixerId,
                                            std::unique_ptr<CMixerDevice> &device)
{
    device.reset();
    // The mixer is the control interface whatever the probe finds, so both can start at once.
    std::uint32_t probedId = 0;
    int probeResult = 0;
    std::jthread probe;
    try {
        probe = std::jthread(
            [this, &format, &probedId, &probeResult] { probeResult = DefaultOutputMixer(format, probedId); });
    } catch (const std::system_error &) {
        return CMixerLayer::OpenDefaultOutputMixer(format, mixerId, device);
    }
    std::unique_ptr<CMixerDevice> opened;
    const int openResult = Open(kDefaultMixerId, opened);
    probe.join();

    if (probeResult != 0)
        return probeResult; // the mixer opened for nothing closes here
    if (openResult != 0)
        return openResult;
    mixerId = probedId;
    device = std::move(opened);
    return 0;
}
