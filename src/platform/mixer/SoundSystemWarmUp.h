#pragma once

#include <thread>

// Loads the client side of the sound system on a thread of its own while the program goes on starting:
// ALSA's configuration and the plugins of the default output and its mixer, with the sound server's client
// library they bring (PulseAudio's or PipeWire's). The first opening of the default output in a process
// costs several times what later ones do; made here, it overlaps the connection to the display, and the
// master volume link that the player window opens next finds everything loaded.
//
// Nothing is kept open. The destructor waits for the thread, which opens without blocking on a busy device.
class CSoundSystemWarmUp
{
  public:
    CSoundSystemWarmUp();
    ~CSoundSystemWarmUp() = default;
    CSoundSystemWarmUp(const CSoundSystemWarmUp &) = delete;
    CSoundSystemWarmUp &operator=(const CSoundSystemWarmUp &) = delete;

  private:
    std::jthread m_thread;
};
