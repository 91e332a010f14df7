/*
 * Plays the embedded controller in memory: a command waits for its data byte, and only the pair
 * reaches the panel state. Command and data writes restart a busy count that status reads run
 * down.
 */
#include "platform/ports/EcSimulator.h"

#include "platform/ports/EcPorts.h"

std::uint8_t CEcSimulator::ReadStatus()
{
    ++m_statusReads;
    if (!m_present)
        return 0xFF;
    std::uint8_t status = m_outputFull ? kEcOutputFull : 0;
    if (m_busyLeft != 0) {
        status |= kEcInputFull;
        // With a count of 2, two reads show input full and the third does not; a negative count
        // never runs down.
        if (m_busyLeft > 0)
            --m_busyLeft;
    }
    return status;
}

std::uint8_t CEcSimulator::ReadByte(std::uint16_t port)
{
    if (port == kEcStatusPort)
        return ReadStatus();
    if (!m_present)
        return 0xFF;
    const std::uint16_t keyPort = KeyPort();
    if (port == keyPort)
        return m_keyFlags;
    // A zero high byte lets a word read return just the flags, while an absent controller gives
    // 0xFFFF.
    if (port == keyPort + 1)
        return 0x00;
    return 0xFF;
}

std::uint16_t CEcSimulator::ReadWord(std::uint16_t port)
{
    const std::uint8_t low = ReadByte(port);
    const std::uint8_t high = ReadByte(static_cast<std::uint16_t>(port + 1));
    return static_cast<std::uint16_t>(low | high << 8);
}

void CEcSimulator::WriteByte(std::uint16_t port, std::uint8_t value)
{
    m_writes.push_back({port, value});
    if (!m_present)
        return;
    if (port == kEcCommandPort) {
        m_busyLeft = m_busyPolls;
        m_commands.push_back({value, -1});
        m_dataExpected = true;
    } else if (port == kEcDataPort) {
        m_busyLeft = m_busyPolls;
        if (!m_dataExpected) {
            ++m_strayData;
            return;
        }
        m_dataExpected = false;
        m_commands.back().data = value;
        m_state.Apply(m_commands.back().command, value);
    } else if (port == KeyPort()) {
        m_keyFlags = value;
    }
}

void CEcSimulator::ClearLog()
{
    m_commands.clear();
    m_writes.clear();
    m_statusReads = 0;
    m_strayData = 0;
    // Data arriving now must count as stray, since WriteByte would otherwise call back() on the
    // emptied m_commands.
    m_dataExpected = false;
}
