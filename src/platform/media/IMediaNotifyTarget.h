#pragma once

// Receives the completion notice of a play given a target (IPlayback::Play): one of the kMediaNotify* flags of
// MediaCodes.h, once per notifying play.
//
// Called on the media device's own thread, never on the thread that sent the command, so an implementation
// must be thread-safe and quick (a window posts itself an event). It must not call into the service (neither
// IPlayback nor CMediaService::Mode): the command that caused the notice may still be waiting for it. The target must
// stay alive until its notice has arrived, or until the device has been closed or the service destroyed (a closed
// device sends nothing more; destroying the service sends nothing at all).
//
// OnMediaProgress receives the notices that do not end a play (kMediaNotifyDecoded, kMediaNotifyContinued,
// kMediaNotifyNotContinued), on the same thread or, for the last, on a thread of the service's, and under the
// same rules; a target that does not take part in gapless play ignores them.
class IMediaNotifyTarget
{
  public:
    virtual void OnMediaNotify(int flags) = 0;
    virtual void OnMediaProgress(int flags) { (void)flags; }

  protected:
    ~IMediaNotifyTarget() = default;
};
