#pragma once

#include <cstdint>

// The I/O port accesses the panel link makes: byte and word reads, byte writes.
//
// Implementations: CHardwarePorts (the machine's real ports) and CEcSimulator (a model of the notebook's
// embedded controller). Neither is thread-safe: one thread uses an instance at a time. No call throws or
// reports failure; a port that nothing answers reads as all ones, as on the real bus.
class CPortAccess
{
  public:
    virtual ~CPortAccess() = default;

    virtual std::uint8_t ReadByte(std::uint16_t port) = 0;
    // Reads port (low byte) and port + 1 (high byte), as the x86 word input does.
    virtual std::uint16_t ReadWord(std::uint16_t port) = 0;
    virtual void WriteByte(std::uint16_t port, std::uint8_t value) = 0;
};
