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
    natpmpAddressKnown_ = false;
    if (!h_->natpmpOpen && initnatpmp(&h_->natpmp, 0, 0) == 0) h_->natpmpOpen = true;
    if (!h_->natpmpOpen || sendpublicaddressrequest(&h_->natpmp) < 0) AskUpnp();
}

void PortMap::Poll(uint32_t nowMs) {
    if (state_ == State::Mapped && int32_t(nowMs - mappedAt_) > kLeaseSeconds * 1000 / 2) {
        // Renewed half-way, the same way it was had.
        mappedAt_ = nowMs;
        if (upnp_)
            AddUpnp();
        else if (h_->natpmpOpen)
            sendnewportmappingrequest(&h_->natpmp, NATPMP_PROTOCOL_UDP, port_, port_,
                                      kLeaseSeconds);
        return;
    }
    if (!h_->natpmpOpen || (state_ != State::Asking && state_ != State::Mapped) || upnp_) return;
    natpmpresp_t answer;
    const int r = readnatpmpresponseorretry(&h_->natpmp, &answer);
    if (r == NATPMP_TRYAGAIN) {
        if (state_ == State::Asking && int32_t(nowMs - askedAt_) > int32_t(kNatPmpWaitMs))
            AskUpnp();
        return;
    }
    if (state_ == State::Mapped) return;  // a renewal's answer
    if (r < 0) return AskUpnp();
    if (answer.type == NATPMP_RESPTYPE_PUBLICADDRESS) {
        mapped_.address = ntohl(answer.pnu.publicaddress.addr.s_addr);
        natpmpAddressKnown_ = true;
        if (sendnewportmappingrequest(&h_->natpmp, NATPMP_PROTOCOL_UDP, port_, port_,
                                      kLeaseSeconds) < 0)
            AskUpnp();
    } else if (answer.type == NATPMP_RESPTYPE_UDPPORTMAPPING && natpmpAddressKnown_) {
        mapped_.port = answer.pnu.newportmapping.mappedpublicport;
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
    mapped_ = {ntohl(a.s_addr), port_};
    if (!AddUpnp()) {
        state_ = State::Refused;
        return;
    }
    state_ = State::Mapped;
}

bool PortMap::AddUpnp() {
    const std::string lease = std::to_string(kLeaseSeconds);
    auto add = [&](uint16_t p) {
        const std::string port = std::to_string(p);
        return UPNP_AddPortMapping(h_->urls.controlURL, h_->data.first.servicetype, port.c_str(),
                                   port.c_str(), h_->lanAddress, kDescription, "UDP", nullptr,
                                   lease.c_str());
    };
    const int r = add(port_);
    if (r != 0) {
        why_ = Refusal::Port;
        error_ = r;
    }
    if (r == 0 && alsoPort_ != 0) add(alsoPort_);
    return r == 0;
}

void PortMap::Remove() {
    // A NAT-PMP request whose answer has not come yet may have made the mapping all the same:
    // it is taken away too.
    const bool asked = state_ == State::Asking && !upnp_ && natpmpAddressKnown_;
    if (state_ != State::Mapped && !asked) return;
    state_ = State::Idle;
    if (upnp_) {
        for (uint16_t p : {port_, alsoPort_})
            if (p != 0)
                UPNP_DeletePortMapping(h_->urls.controlURL, h_->data.first.servicetype,
                                       std::to_string(p).c_str(), "UDP", nullptr);
        return;
    }
    // Lifetime 0 removes it; its answer is waited for a moment, so that the request is not
    // lost with a program about to end. Answers to earlier requests may come first.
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
            answer.pnu.newportmapping.lifetime == 0)
            break;
    }
}

}  // namespace Net
