#include "PortMap.h"

#include <arpa/inet.h>
#include <miniupnpc/miniupnpc.h>
#include <miniupnpc/upnpcommands.h>
#include <natpmp.h>
#include <sys/select.h>

#include <cstring>

namespace Net {

namespace {
constexpr const char* kDescription = "Tabletop Sumo net play";
}

struct PortMap::Handles {
    natpmp_t natpmp;
    bool natpmpOpen = false;
    UPNPUrls urls;
    IGDdatas data;
    bool upnpOpen = false;
    char lanAddress[64] = {};
};

PortMap::PortMap() : h_(new Handles()) {}

PortMap::~PortMap() {
    Remove();
    if (h_->natpmpOpen) closenatpmp(&h_->natpmp);
    if (h_->upnpOpen) FreeUPNPUrls(&h_->urls);
}

void PortMap::Start(uint16_t port, uint32_t nowMs, uint16_t alsoPort) {
    port_ = port;
    alsoPort_ = alsoPort;
    state_ = State::Asking;
    askedAt_ = nowMs;
    natpmpAddressKnown_ = alsoMapped_ = alsoAsked_ = false;
    if (!h_->natpmpOpen && initnatpmp(&h_->natpmp, 0, 0) == 0) h_->natpmpOpen = true;
    if (!h_->natpmpOpen || sendpublicaddressrequest(&h_->natpmp) < 0) AskUpnp();
}

void PortMap::Poll(uint32_t nowMs) {
    if (state_ == State::Mapped && int32_t(nowMs - mappedAt_) > kLeaseSeconds * 1000 / 2) {
        // Renewed half-way, the same way it was had.
        mappedAt_ = nowMs;
        if (upnp_) {
            AddUpnp(mapped_.port);
        } else if (h_->natpmpOpen) {
            sendnewportmappingrequest(&h_->natpmp, NATPMP_PROTOCOL_UDP, port_, mapped_.port,
                                      kLeaseSeconds);
            if (alsoMapped_)
                sendnewportmappingrequest(&h_->natpmp, NATPMP_PROTOCOL_UDP, alsoPort_,
                                          uint16_t(mapped_.port + 1), kLeaseSeconds);
        }
        return;
    }
    if (!h_->natpmpOpen || (state_ != State::Asking && state_ != State::Mapped) || upnp_) return;
    natpmpresp_t answer;
    const int r = readnatpmpresponseorretry(&h_->natpmp, &answer);
    if (r == NATPMP_TRYAGAIN) {
        // The spectators' port unanswered: the game's stands alone.
        if (state_ == State::Asking && alsoAsked_ &&
            int32_t(nowMs - alsoAskedAt_) > int32_t(kNatPmpWaitMs)) {
            state_ = State::Mapped;
            mappedAt_ = nowMs;
        } else if (state_ == State::Asking && !alsoAsked_ &&
                   int32_t(nowMs - askedAt_) > int32_t(kNatPmpWaitMs)) {
            AskUpnp();
        }
        return;
    }
    if (state_ == State::Mapped) return;  // a renewal's answer
    if (alsoAsked_) {
        // The spectators' port's answer (or its refusal, r < 0): forwarded only from the
        // public port after the game's, where watchers look for it.
        alsoMapped_ = r >= 0 && answer.type == NATPMP_RESPTYPE_UDPPORTMAPPING &&
                      answer.pnu.newportmapping.privateport == alsoPort_ &&
                      answer.pnu.newportmapping.mappedpublicport == mapped_.port + 1 &&
                      answer.pnu.newportmapping.lifetime > 0;
        state_ = State::Mapped;
        mappedAt_ = nowMs;
        return;
    }
    if (r < 0) return AskUpnp();
    if (answer.type == NATPMP_RESPTYPE_PUBLICADDRESS) {
        mapped_.address = ntohl(answer.pnu.publicaddress.addr.s_addr);
        natpmpAddressKnown_ = true;
        if (sendnewportmappingrequest(&h_->natpmp, NATPMP_PROTOCOL_UDP, port_, port_,
                                      kLeaseSeconds) < 0)
            AskUpnp();
    } else if (answer.type == NATPMP_RESPTYPE_UDPPORTMAPPING && natpmpAddressKnown_) {
        mapped_.port = answer.pnu.newportmapping.mappedpublicport;
        if (alsoPort_ != 0 &&
            sendnewportmappingrequest(&h_->natpmp, NATPMP_PROTOCOL_UDP, alsoPort_,
                                      uint16_t(mapped_.port + 1), kLeaseSeconds) >= 0) {
            alsoAsked_ = true;
            alsoAskedAt_ = nowMs;
            return;
        }
        state_ = State::Mapped;
        mappedAt_ = nowMs;
    }
}

void PortMap::AskUpnp() {
    upnp_ = true;
    int error = 0;
    UPNPDev* devices =
        upnpDiscover(kUpnpDiscoveryMs, nullptr, nullptr, UPNP_LOCAL_PORT_ANY, 0, 2, &error);
    const int igd = devices ? UPNP_GetValidIGD(devices, &h_->urls, &h_->data, h_->lanAddress,
                                               sizeof h_->lanAddress)
                            : 0;
    freeUPNPDevlist(devices);
    if (igd == 0) {
        upnp_ = false;
        state_ = State::Refused;
        why_ = Refusal::NoRouter;
        return;
    }
    h_->upnpOpen = true;
    char external[40] = {};
    in_addr a;
    if (UPNP_GetExternalIPAddress(h_->urls.controlURL, h_->data.first.servicetype, external) != 0 ||
        inet_pton(AF_INET, external, &a) != 1) {
        state_ = State::Refused;
        why_ = Refusal::NoAddress;
        return;
    }
    mapped_.address = ntohl(a.s_addr);
    // A public port another machine of the house holds is refused (718): the next ones are
    // asked for, two apart, the spectators' port after each.
    for (int k = 0; k < kUpnpTries; ++k) {
        const int wanted = port_ + 2 * k;
        if (wanted + 1 > 65535) break;
        if (AddUpnp(uint16_t(wanted))) {
            mapped_.port = uint16_t(wanted);
            state_ = State::Mapped;
            return;
        }
    }
    state_ = State::Refused;
}

bool PortMap::AddUpnp(uint16_t external) {
    const std::string lease = std::to_string(kLeaseSeconds);
    auto add = [&](uint16_t from, uint16_t to) {
        return UPNP_AddPortMapping(h_->urls.controlURL, h_->data.first.servicetype,
                                   std::to_string(from).c_str(), std::to_string(to).c_str(),
                                   h_->lanAddress, kDescription, "UDP", nullptr, lease.c_str());
    };
    const int r = add(external, port_);
    if (r != 0) {
        why_ = Refusal::Port;
        error_ = r;
    }
    if (r == 0 && alsoPort_ != 0) alsoMapped_ = add(uint16_t(external + 1), alsoPort_) == 0;
    return r == 0;
}

void PortMap::Remove() {
    // A NAT-PMP request whose answer has not come yet may have made the mapping all the same:
    // it is taken away too.
    const bool asked = state_ == State::Asking && !upnp_ && natpmpAddressKnown_;
    if (state_ != State::Mapped && !asked) return;
    state_ = State::Idle;
    if (upnp_) {
        UPNP_DeletePortMapping(h_->urls.controlURL, h_->data.first.servicetype,
                               std::to_string(mapped_.port).c_str(), "UDP", nullptr);
        if (alsoMapped_)
            UPNP_DeletePortMapping(h_->urls.controlURL, h_->data.first.servicetype,
                                   std::to_string(mapped_.port + 1).c_str(), "UDP", nullptr);
        return;
    }
    // Lifetime 0 removes it; its answer is waited for a moment, so that the request is not
    // lost with a program about to end. Answers to earlier requests may come first. The
    // spectators' port goes first, if it was asked for: the game's answer is the one waited for.
    if (alsoAsked_) sendnewportmappingrequest(&h_->natpmp, NATPMP_PROTOCOL_UDP, alsoPort_, 0, 0);
    if (sendnewportmappingrequest(&h_->natpmp, NATPMP_PROTOCOL_UDP, port_, 0, 0) < 0) return;
    for (int tries = 0; tries < 4; ++tries) {
        fd_set fds;
        FD_ZERO(&fds);
        FD_SET(h_->natpmp.s, &fds);
        timeval tv = {0, 100000};
        select(h_->natpmp.s + 1, &fds, nullptr, nullptr, &tv);
        natpmpresp_t answer;
        const int r = readnatpmpresponseorretry(&h_->natpmp, &answer);
        if (r < 0 && r != NATPMP_TRYAGAIN) break;
        if (r >= 0 && answer.type == NATPMP_RESPTYPE_UDPPORTMAPPING &&
            answer.pnu.newportmapping.privateport == port_ &&
            answer.pnu.newportmapping.lifetime == 0)
            break;
    }
}

}  // namespace Net
