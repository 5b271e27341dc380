#pragma once
// The messages two machines exchange during net play, and their byte layout. Pure: no sockets,
// no clock, so the decoder can be fed anything (see fuzz/NetFuzzer.cpp).
//
// Every message is one ENet packet: a type byte, then fixed-width little-endian fields. Control
// messages (Hello, Refuse, Rules, Bye) travel on the reliable channel; Ping, Pong and Inputs
// on the unreliable one, where loss is covered by repetition, never by resending.

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "platform/Platform.h"

namespace Net {

/// Changes whenever a message's layout or meaning changes. Hello itself never changes layout.
constexpr uint16_t kProtocolVersion = 2;
/// First field of Hello: what tells our game from anything else on the port ("SUMO").
constexpr uint32_t kMagic = 0x4F4D5553;
/// Longest build identity carried by Hello and Refuse, in bytes of printable ASCII.
constexpr size_t kMaxIdentity = 64;
/// A build identity from the other side may be shown and logged: at most kMaxIdentity bytes,
/// all printable ASCII.
bool IsPlainIdentity(const std::string& identity);
/// Input bits a frame carries: the joypad's directions and buttons 1 and 2. No scene reads any
/// other.
constexpr uint8_t kInputMask = Platform::kPadDown | Platform::kPadLeft | Platform::kPadRight |
                               Platform::kPadUp | Platform::PadButton(1) | Platform::PadButton(2);
/// Most inputs one Inputs message carries.
constexpr size_t kMaxInputs = 64;

enum class Channel : uint8_t { Reliable = 0, Unreliable = 1 };

/// First message on both sides of a new connection.
struct Hello {
    uint32_t magic = kMagic;
    uint16_t protocol = kProtocolVersion;
    std::string identity;  ///< program version and physics version, compared whole
};

enum class RefuseReason : uint8_t { VersionMismatch = 1, Busy = 2 };
/// The connection is refused; the sender disconnects after it.
struct Refuse {
    RefuseReason reason = RefuseReason::Busy;
    std::string identity;  ///< the refusing side's build identity
};

/// Round-trip measurement by the host before play; the guest echoes the fields as a Pong.
struct Ping {
    uint8_t id = 0;
    uint32_t timeMs = 0;  ///< sender's clock
};
struct Pong {
    uint8_t id = 0;
    uint32_t timeMs = 0;  ///< echoed
};

/// The host's rules for the session, the seed of every random number and the input delay.
struct Rules {
    int32_t win = 0;
    int32_t gallery = 0;
    int32_t roof = 0;
    bool halfDraw = false;
    uint32_t seed = 0;
    uint8_t delay = 1;  ///< input delay in frames, 1 to kMaxDelay
};

/// Steps of Inputs::advantage in a frame, and its value while the sender has heard no input.
constexpr int kAdvantageSteps = 4;
constexpr int8_t kAdvantageUnknown = -128;

/// The sender's inputs for frames first .. first + bits.size() - 1, every one the receiver has
/// not acknowledged yet, with the sender's acknowledgement, how far ahead it runs and its latest
/// state checksum. On the wire the inputs go as runs of equal ones (a value and a count), since
/// a player's hands hold still for many frames.
struct Inputs {
    uint32_t ack = 0;  ///< the sender holds every input of the receiver up to this frame
    uint32_t first = 0;
    /// How many frames the sender runs ahead of the receiver as the sender last heard it, in
    /// 1/kAdvantageSteps of a frame (its frame less the receiver's when that sent its newest
    /// input; the one-way latency included). Negative: behind.
    int8_t advantage = 0;
    std::vector<uint8_t> bits;  ///< at most kMaxInputs, each within kInputMask
    bool hasChecksum = false;
    uint32_t checksumFrame = 0;
    uint32_t checksum = 0;
};

enum class ByeReason : uint8_t { Quit = 1, Finished = 2, Desync = 3 };
/// The sender ends the session.
struct Bye {
    ByeReason reason = ByeReason::Quit;
    uint32_t frame = 0;  ///< the sender's frame when it ended
};

/// Every message. On the wire a message's type byte is its index here plus one, so new types
/// go at the end; Encode() and Decode() visit every alternative, so one left unhandled does not
/// compile.
using Message = std::variant<Hello, Refuse, Ping, Pong, Rules, Inputs, Bye>;

/// Input delay in frames bounds.
constexpr int kMinDelay = 1;
constexpr int kMaxDelay = 10;

/// The bytes of a message. Precondition: the message is one Decode() accepts (identity short
/// and printable, at most kMaxInputs inputs within kInputMask, delay in range).
std::vector<uint8_t> Encode(const Message& message);
/// Reads one message. false, leaving `out` unspecified, for anything malformed: unknown type,
/// wrong size for the type, trailing bytes, out-of-range fields.
bool Decode(const uint8_t* data, size_t size, Message& out);

/// The channel a message travels on.
Channel ChannelOf(const Message& message);

}  // namespace Net
