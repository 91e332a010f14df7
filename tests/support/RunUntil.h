#pragma once
// Runs the event loop (the player's own timers and posted notices) until done() holds or timeoutMs has passed;
// returns done()'s last answer.

#include <QElapsedTimer>
#include <QTest>

template <typename Done> bool RunUntil(Done done, int timeoutMs, int stepMs = 10)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeoutMs)
        QTest::qWait(stepMs);
    return done();
}
