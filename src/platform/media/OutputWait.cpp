/*
 * Waits in one poll whose result is dropped, so callers recheck.
 */
#include "platform/media/OutputWait.h"

#include <poll.h>

void WaitForWake(int wakeFd, int timeoutMs)
{
    pollfd fd{wakeFd, POLLIN, 0};
    poll(&fd, 1, timeoutMs);
}
