#pragma once

// Sleeps until wakeFd is readable or timeoutMs has passed (a negative timeout waits for the descriptor
// alone). Reads nothing from the descriptor. For outputs that have no descriptor of their own to wait on.
void WaitForWake(int wakeFd, int timeoutMs);
