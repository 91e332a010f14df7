#pragma once
// The media service's notices, which arrive on its device thread, handed to
// the GUI thread as queued calls of the handler. Notices still queued when
// this object goes are dropped with it.

#include "platform/media/IMediaNotifyTarget.h"

#include <QObject>

#include <functional>

class CMediaNoticePoster final : public QObject, public IMediaNotifyTarget
{
  public:
    void SetHandler(std::function<void(int)> handler) { m_handler = std::move(handler); }

    // The end of a play is found by the position update; only gapless play's notices are handed on.
    void OnMediaNotify(int) override {}
    void OnMediaProgress(int flags) override
    {
        QMetaObject::invokeMethod(
            this,
            [this, flags] {
                if (m_handler)
                    m_handler(flags);
            },
            Qt::QueuedConnection);
    }

  private:
    std::function<void(int)> m_handler; // GUI thread only
};
