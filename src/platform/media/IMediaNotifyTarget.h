#pragma once

// Receives the completion notice of a "play ... notify" command: one of the kMediaNotify* flags of
// MediaCodes.h, once per notifying play.
//
// Called on the media device's own thread, never on the thread that sent the command, so an implementation
// must be thread-safe and quick (a window posts itself an event). It must not call into the service (neither
// SendString nor CMediaService::Mode): the command that caused the notice may still be waiting for it. The target must
// stay alive until its notice has arrived, or until the device has been closed or the service destroyed (a closed
// device sends nothing more; destroying the service sends nothing at all).
class IMediaNotifyTarget
{
  public:
    virtual void OnMediaNotify(int flags) = 0;

  protected:
    ~IMediaNotifyTarget() = default;
};
