#pragma once
// A playback stand-in for tests of the player's rules: it records every call
// as a short line ("open PATH", "play MS", "pause", "resume", "stop", "close",
// "status", "continue PATH") and answers with the values the test sets. A
// path in m_unplayable fails to open, as a service that opens on the caller's
// thread fails: with the error, and nothing open.

#include "platform/media/IPlayback.h"
#include "platform/media/MediaCodes.h"

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

class CScriptedPlayback : public IPlayback
{
  public:
    int Open(const std::string &source) override
    {
        m_open = m_unplayable.count(source) == 0;
        return Record("open " + source, m_open ? kMediaOk : m_unplayableError);
    }
    int Play(std::uint32_t fromMs, IMediaNotifyTarget *) override
    {
        return Record("play " + std::to_string(fromMs), m_playResult);
    }
    int Pause() override { return Record("pause", kMediaOk); }
    int Resume() override { return Record("resume", kMediaOk); }
    int Stop() override { return Record("stop", kMediaOk); }
    int Close() override
    {
        m_open = false;
        return Record("close", kMediaOk);
    }
    // A failed open (m_error set) leaves nothing open; an open under way has no length yet.
    SPlaybackStatus Status() const override
    {
        m_calls.emplace_back("status");
        SPlaybackStatus status;
        status.opening = m_opening;
        status.error = m_error;
        const bool open = m_open && !m_opening && m_error == kMediaOk;
        status.mode = m_opening ? kMediaModeStopped : open ? m_mode : kMediaModeNotOpen;
        status.positionMs = open || m_opening ? m_positionMs : 0;
        if (open)
            status.lengthMs = m_lengthMs;
        return status;
    }
    int Continue(const std::string &path, IMediaNotifyTarget *) override
    {
        return Record("continue " + path, m_continueResult);
    }
    // Kept apart from the calls: it changes nothing the rules see.
    void Prepare(const std::string &path) override { m_prepared.push_back(path); }

    std::vector<std::string> Take() { return std::exchange(m_calls, {}); }

    mutable std::vector<std::string> m_calls;
    std::vector<std::string> m_prepared;
    std::uint32_t m_lengthMs = 180000;
    std::uint32_t m_positionMs = 0;
    int m_mode = kMediaModePlaying;
    bool m_opening = false;
    int m_error = kMediaOk;
    std::set<std::string> m_unplayable;
    int m_unplayableError = kMediaErrNotMpegAudio;
    int m_playResult = kMediaOk;
    int m_continueResult = kMediaOk;

  private:
    bool m_open = true; // a stand-in asked for its status before any open answers as if one were
    int Record(std::string call, int result)
    {
        m_calls.push_back(std::move(call));
        return result;
    }
};
