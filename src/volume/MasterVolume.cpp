#include "volume/MasterVolume.h"

#include "volume/MixerWorker.h"

#include <QMetaObject>
#include <QObject>

#include <utility>

CMasterVolume::CMasterVolume(CMixerLayer &layer, EFirstAnswer first) : m_worker(CMixerWorker::For(layer))
{
    if (first == EFirstAnswer::Wait || m_worker->Waits())
        m_worker->WaitForAnswer();
}

CMasterVolume::~CMasterVolume()
{
    // No notice is on its way to the target once the subscription has ended; notices already posted go with it.
    if (m_subscription)
        m_worker->Unsubscribe(m_subscription);
    m_noticeTarget.reset();
}

bool CMasterVolume::IsAvailable()
{
    return m_worker->State().available;
}

void CMasterVolume::EnableLine()
{
    m_worker->SwitchLine(true);
}

void CMasterVolume::DisableLine()
{
    m_worker->SwitchLine(false);
}

std::uint32_t CMasterVolume::GetSteps()
{
    const CMixerWorker::Record record = m_worker->State();
    return record.available ? record.steps : kInvalidValue;
}

std::uint32_t CMasterVolume::GetMinimum()
{
    const CMixerWorker::Record record = m_worker->State();
    return record.available ? record.minimum : kInvalidValue;
}

std::uint32_t CMasterVolume::GetMaximum()
{
    const CMixerWorker::Record record = m_worker->State();
    return record.available ? record.maximum : kInvalidValue;
}

std::uint32_t CMasterVolume::GetVolume()
{
    const CMixerWorker::Record record = m_worker->State();
    if (!record.available || record.channels < 1)
        return kInvalidValue;
    return m_worker->ReadVolume();
}

void CMasterVolume::SetVolume(std::uint32_t value)
{
    const CMixerWorker::Record record = m_worker->State();
    if (!record.available || value < record.minimum || value > record.maximum || record.channels < 1)
        return;
    m_worker->SetVolume(value);
}

void CMasterVolume::SetChangeHandler(ChangeHandler handler, std::uint32_t data)
{
    m_changeHandler = std::move(handler);
    m_handlerData = data;
    SubscribeToNotices();
}

bool CMasterVolume::Answered()
{
    return m_worker->State().answered;
}

void CMasterVolume::AwaitAnswer()
{
    m_worker->WaitForAnswer();
}

void CMasterVolume::WhenAnswered(std::function<void()> then)
{
    // Subscribed before the look, so that an answer that comes between the two is not missed; one that comes
    // just after the look is then told twice, and the second finds no call left.
    m_answered = std::move(then);
    SubscribeToNotices();
    if (Answered() && m_answered)
        std::exchange(m_answered, nullptr)();
}

void CMasterVolume::SubscribeToNotices()
{
    if (m_subscription)
        return;
    // Notices come from the worker's thread; the target hands them to this one through its event loop.
    m_noticeTarget = std::make_unique<QObject>();
    QObject *target = m_noticeTarget.get();
    m_subscription = m_worker->Subscribe([this, target](std::uint32_t controlId) {
        QMetaObject::invokeMethod(target, [this, controlId] { OnControlChange(controlId); }, Qt::QueuedConnection);
    });
}

void CMasterVolume::OnControlChange(std::uint32_t controlId)
{
    if (controlId == CMixerWorker::kAnsweredNotice) {
        if (m_answered)
            std::exchange(m_answered, nullptr)();
        return;
    }
    if (controlId != m_worker->State().controlId)
        return;
    const std::uint32_t value = GetVolume();
    if (value != kInvalidValue && m_changeHandler)
        m_changeHandler(value, m_handlerData);
}

bool CMasterVolume::Settle(std::chrono::milliseconds bound)
{
    return m_worker->Settle(bound);
}
