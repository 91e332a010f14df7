#pragma once

#include "platform/ports/PanelState.h"
#include "platform/ports/PortAccess.h"

#include <cstdint>
#include <vector>

// A model of the notebook's embedded controller at the port level, for tests, for the panel driver's
// simulate mode and for running the player without the notebook.
//
// Status port 0x66: bit 0x02 (input full) is set after each byte written to 0x66 or 0x62 for a configurable
// number of status reads, then the byte counts as taken; bit 0x01 (output full) is set on request. Commands
// written to 0x66 are recorded; a byte written to 0x62 right after a command is its data byte, and for the
// panel commands 0xC1 to 0xC8 the pair is decoded into the panel's state. The key flag register sits at
// 0x040F, or at 0x0C12 with 0x040F reading all ones; injected key presses set its bits, and writing a byte
// to it stores that byte (0 clears it). An absent controller reads 0xFF everywhere and takes nothing.
//
// Not thread-safe: one thread uses it at a time. Owns nothing but its own state.
class CEcSimulator : public CPortAccess
{
  public:
    static constexpr int kForever = -1;

    enum class KeyRegister { Primary, Fallback };

    struct Command {
        std::uint8_t command = 0;
        int data = -1; // the data byte, or -1 while none has followed the command
        bool operator==(const Command &) const = default;
    };

    struct Write {
        std::uint16_t port = 0;
        std::uint8_t value = 0;
        bool operator==(const Write &) const = default;
    };

    std::uint8_t ReadByte(std::uint16_t port) override;
    std::uint16_t ReadWord(std::uint16_t port) override;
    void WriteByte(std::uint16_t port, std::uint8_t value) override;

    // Set-up.
    void SetPresent(bool present) { m_present = present; }
    // Status reads that show the input buffer full after each byte written; kForever: never taken.
    void SetBusyPolls(int polls) { m_busyPolls = polls; }
    // The input buffer is full now, for this many status reads (kForever: until the next call).
    void HoldBusy(int polls) { m_busyLeft = polls; }
    void SetOutputFull(bool full) { m_outputFull = full; }
    void SetKeyRegister(KeyRegister where) { m_keyRegister = where; }
    // A key press: its flag bits are added to the key flag register.
    void PressKeys(std::uint8_t flags) { m_keyFlags |= flags; }

    // Observation.
    bool Present() const { return m_present; }
    std::uint8_t KeyFlags() const { return m_keyFlags; }
    const PanelState &State() const { return m_state; }
    // The commands received, in order, each with its data byte if one followed.
    const std::vector<Command> &Commands() const { return m_commands; }
    // Every byte written to any port, in order, whether or not a controller took it.
    const std::vector<Write> &Writes() const { return m_writes; }
    // Reads of the status port, answered or not.
    unsigned StatusReads() const { return m_statusReads; }
    // Data bytes written with no command waiting for one.
    unsigned StrayData() const { return m_strayData; }
    // Forgets the commands, writes and counters; the panel state and the key flags stay.
    void ClearLog();

  private:
    std::uint8_t ReadStatus();
    std::uint16_t KeyPort() const { return m_keyRegister == KeyRegister::Primary ? 0x040F : 0x0C12; }

    bool m_present = true;
    int m_busyPolls = 0;
    int m_busyLeft = 0;
    bool m_outputFull = false;
    bool m_dataExpected = false;
    KeyRegister m_keyRegister = KeyRegister::Primary;
    std::uint8_t m_keyFlags = 0;
    PanelState m_state;
    std::vector<Command> m_commands;
    std::vector<Write> m_writes;
    unsigned m_statusReads = 0;
    unsigned m_strayData = 0;
};
