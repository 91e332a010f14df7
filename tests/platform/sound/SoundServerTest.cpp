// Proves the test set-up: ALSA's "default" device is a real playback device
// with a "Master" element, served by the private sound server.
#include <alsa/asoundlib.h>
#include <gtest/gtest.h>

#include <memory>

TEST(SoundServer, DefaultPcmOpensForPlayback)
{
    snd_pcm_t *pcm = nullptr;
    ASSERT_EQ(snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, 0), 0);
    EXPECT_EQ(snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 2, 44100, 1, 100000), 0);
    snd_pcm_close(pcm);
}

TEST(SoundServer, DefaultMixerHasMasterWithPlaybackVolume)
{
    snd_mixer_t *raw = nullptr;
    ASSERT_EQ(snd_mixer_open(&raw, 0), 0);
    std::unique_ptr<snd_mixer_t, decltype(&snd_mixer_close)> mixer(raw, &snd_mixer_close);
    ASSERT_EQ(snd_mixer_attach(raw, "default"), 0);
    ASSERT_EQ(snd_mixer_selem_register(raw, nullptr, nullptr), 0);
    ASSERT_EQ(snd_mixer_load(raw), 0);

    snd_mixer_selem_id_t *id = nullptr;
    snd_mixer_selem_id_alloca(&id);
    snd_mixer_selem_id_set_name(id, "Master");
    snd_mixer_elem_t *master = snd_mixer_find_selem(raw, id);
    ASSERT_NE(master, nullptr);
    EXPECT_TRUE(snd_mixer_selem_has_playback_volume(master));
}
