#pragma once
// Everything the player knows about what it is doing: the play state, the
// play modes, the current track and its information, the position shown, the
// shuffle order and the playlist window's countdown. A plain value owned by
// the transport rules (CTransport); the window, the desktop and the tests read
// it through CPlayerDlg::State() and change it only through the player's
// operations.

#include "platform/media/ReplayGain.h"
#include "trackinfo/TrackDescription.h"
#include "trackinfo/TrackInfo.h"

#include <string>
#include <vector>

struct SPlayerState {
    // Stopped (false, false), playing (true, false) or paused (true, true).
    bool m_playing = false;
    bool m_paused = false;
    // The play modes; repeat one and repeat list are never both on.
    bool m_repeatOne = false;
    bool m_repeatAll = false;
    bool m_shuffle = false;
    bool m_playlistShown = false;

    // The path of the entry that plays (or played last), as the list holds it.
    std::string m_currentPath;
    // The current track's fields (the ID3v1 tag's, as the frame walk found
    // them), what its tags say (ID3v2 over ID3v1, without the picture), and
    // the title that scrolls while it plays.
    CTrackInfo m_info;
    // The decoder its content calls for ("MPEG", ...); empty until known.
    std::string m_decoder;
    STrackDescription m_description;
    std::string m_scrollTitle;
    // The length replied at the track's start: in milliseconds, and as the
    // 32-bit seconds the time readout and the end test use. Pending while the
    // media service still opens the file: 0 until the position update reads
    // it, and no end test meanwhile.
    double m_trackLengthMs = 0.0;
    float m_trackLength = 0.0f;
    bool m_trackLengthPending = false;
    // The last position's text ("3:25"), empty when cleared.
    std::string m_elapsedText;

    // Shuffle: one place per entry, built at the first pick, and the next
    // place to take; m_pickedIndex is the entry the last pick chose.
    std::vector<int> m_shuffleOrder;
    bool m_shuffleReady = false;
    int m_shufflePos = 0;
    int m_pickedIndex = 0;

    // The playlist window's auto-hide countdown: 0 to 5 counting, 6 done.
    int m_autoHideCount = 0;

    // Gapless play (a setting): the end-of-track rule's next entry is handed to the media service while the
    // output still plays the end of the current one, and shown when its first sample is heard.
    bool m_gapless = true;
    // ReplayGain (a setting), which the media service applies to what it decodes.
    SReplayGainSetting m_replayGain;
    // The entry handed over and not yet heard (-1: none) and its path (its information is read in advance
    // by the transport); and whether the end test has already found the current track ended once while it
    // was queued, or the service has said that it cannot follow: the end test then starts it itself.
    int m_queuedIndex = -1;
    std::string m_queuedPath;
    bool m_queuedEndSeen = false;
};
