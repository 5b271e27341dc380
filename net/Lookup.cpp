#include "Lookup.h"

#include <arpa/inet.h>
#include <netdb.h>

#include <string>

namespace Net {

namespace {
// Everything the library reads until the lookup is over, in one piece (the gaicb first).
struct Request {
    gaicb cb;
    addrinfo hints;
    std::string name;
};
}  // namespace

Lookup::Lookup(const std::string& name) {
    Request* r = new Request();
    r->hints.ai_family = AF_INET;
    r->hints.ai_socktype = SOCK_DGRAM;
    r->name = name;
    r->cb.ar_name = r->name.c_str();
    r->cb.ar_request = &r->hints;
    gaicb* list[] = {&r->cb};
    if (getaddrinfo_a(GAI_NOWAIT, list, 1, nullptr) != 0) {
        delete r;
        return;
    }
    request_ = &r->cb;
    state_ = State::Waiting;
}

Lookup::~Lookup() {
    if (!request_) return;
    // A lookup still under way cannot be taken back: its request is left to it (a few bytes,
    // once, when a session ends while a name is being looked up).
    if (state_ == State::Waiting && gai_cancel(request_) != EAI_CANCELED &&
        gai_error(request_) == EAI_INPROGRESS)
        return;
    if (request_->ar_result) freeaddrinfo(request_->ar_result);
    // The request's first member is the gaicb.
    delete reinterpret_cast<Request*>(request_);
}

Lookup::State Lookup::Poll() {
    if (state_ != State::Waiting) return state_;
    const int e = gai_error(request_);
    if (e == EAI_INPROGRESS) return state_;
    state_ = State::Failed;
    if (e == 0)
        for (const addrinfo* a = request_->ar_result; a; a = a->ai_next)
            if (a->ai_family == AF_INET) {
                address_ = ntohl(reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr.s_addr);
                state_ = State::Found;
                break;
            }
    return state_;
}

}  // namespace Net
