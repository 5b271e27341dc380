#pragma once
// Finding a server's IPv4 address by its name without holding up the game's loop: the C
// library's asynchronous lookup (it answers from a thread of its own; nothing of ours runs
// there), asked each pass whether it is done.

#include <cstdint>
#include <string>

struct gaicb;

namespace Net {

class Lookup {
  public:
    enum class State {
        Waiting,  ///< not answered yet
        Found,    ///< see address()
        Failed,   ///< no such name, no IPv4 address, or no lookup could start
    };
    /// Starts looking `name` up (a name or an IPv4 address).
    explicit Lookup(const std::string& name);
    /// Gives a lookup still going up.
    ~Lookup();
    Lookup(const Lookup&) = delete;
    Lookup& operator=(const Lookup&) = delete;
    /// Whether it is done, never waiting.
    State Poll();
    /// The address found, in host byte order (Found only).
    uint32_t address() const { return address_; }

  private:
    gaicb* request_ = nullptr;
    State state_ = State::Failed;
    uint32_t address_ = 0;
};

}  // namespace Net
