#pragma once
// The ReplayGain entries of the playlist window's Options menu: the mode
// (Off, Track, Album) and the pre-amplification, each a set of choices of
// which the player's current one is checked whenever the menu opens.

class IPlaylistHost;
class QMenu;

void AddReplayGainMenu(QMenu &options, IPlaylistHost &host);
