// Invite and reply codes: what one carries comes back whole, any one wrong character and any
// two neighbours swapped are refused, and a code is read the way people type it.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "net/Invite.h"

namespace {

using namespace Net;

constexpr uint32_t Ip(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    return a << 24 | b << 16 | c << 8 | d;
}

std::vector<Code> Examples() {
    Code host;  // behind a router that mapped the port, the STUN server agreeing
    host.hasMapped = true;
    host.mapped = {Ip(198, 51, 100, 7), 47100};
    host.hasStun = true;
    host.stun = {Ip(198, 51, 100, 7), 47100};
    host.lan = {Ip(192, 168, 1, 20)};
    host.lanPort = 47100;
    Code guest;  // a reply: STUN and two LAN addresses
    guest.reply = true;
    guest.hasStun = true;
    guest.stun = {Ip(203, 0, 113, 9), 61002};
    guest.lan = {Ip(10, 0, 0, 2), Ip(172, 16, 5, 1)};
    guest.lanPort = 40000;
    Code mappedElsewhere = host;  // the STUN server saw another address
    mappedElsewhere.stun = {Ip(192, 0, 2, 200), 1};
    Code lanOnly;
    lanOnly.lan = {Ip(255, 255, 255, 255), Ip(0, 0, 0, 1), Ip(10, 1, 2, 3)};
    lanOnly.lanPort = 65535;
    Code mappedOnly;
    mappedOnly.hasMapped = true;
    mappedOnly.mapped = {Ip(203, 0, 113, 1), 1};
    Code symmetric = guest;  // its router gives each destination a port of its own, three LANs
    symmetric.dependent = true;
    symmetric.lan.push_back(Ip(192, 168, 7, 7));
    Code relayed;  // behind a symmetric router, with a relayed address on a TURN server
    relayed.hasStun = true;
    relayed.stun = {Ip(198, 51, 100, 2), 1024};
    relayed.lan = {Ip(192, 0, 2, 2)};
    relayed.lanPort = 47100;
    relayed.dependent = true;
    relayed.hasRelay = true;
    relayed.relay = {Ip(198, 51, 100, 1), 65535};
    Code relayedReply = relayed;
    relayedReply.reply = true;
    relayedReply.lan = {Ip(10, 0, 0, 2), Ip(172, 16, 5, 1), Ip(192, 168, 0, 9)};
    Code relayOnly;
    relayOnly.hasRelay = true;
    relayOnly.relay = {Ip(203, 0, 113, 77), 49152};
    return {host,      guest,   mappedElsewhere, lanOnly,  mappedOnly,
            symmetric, relayed, relayedReply,    relayOnly};
}

TEST(InviteCodeTest, WhatACodeCarriesComesBackWhole) {
    for (const Code& c : Examples()) {
        const std::string text = EncodeCode(c);
        Code back;
        ASSERT_EQ(DecodeCode(text, back), CodeError::None) << text;
        EXPECT_TRUE(back == c) << text;
        // Short enough to read aloud: at most 45 characters with the dashes (a relayed
        // address with three LAN addresses makes a reply longer).
        EXPECT_LE(text.size(), c.hasRelay && c.lan.size() == 3 ? 53u : 45u) << text;
        // Button 2's and 1's keys never start a code (see JoinScreen).
        EXPECT_NE(text[0], 'X') << text;
        EXPECT_NE(text[0], 'Z') << text;
    }
    // The usual invite is short: 25 characters and four dashes.
    EXPECT_EQ(EncodeCode(Examples()[0]).size(), 29u) << EncodeCode(Examples()[0]);
}

// Codes made by builds before the relayed address read as they did, and a code with no relay is
// the same text.
TEST(InviteCodeTest, CodesFromBeforeTheRelayReadAsTheyDid) {
    const std::vector<Code> examples = Examples();
    const std::pair<const char*, Code> kOld[] = {
        {"77336-S07PZ-YBFZ5-QZK0A-G08MK", examples[0]},
        {"JB5G0-W89XS-59RG0-A0000-5B0G0-M0G2", examples[1]}};
    for (const auto& [text, code] : kOld) {
        Code back;
        ASSERT_EQ(DecodeCode(text, back), CodeError::None) << text;
        EXPECT_TRUE(back == code) << text;
        EXPECT_FALSE(back.hasRelay) << text;
        EXPECT_EQ(EncodeCode(code), text);
    }
}

TEST(InviteCodeTest, AnyOneWrongCharacterIsRefused) {
    const std::string alphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
    for (const Code& c : Examples()) {
        const std::string text = EncodeCode(c);
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '-') continue;
            for (char wrong : alphabet) {
                if (wrong == text[i]) continue;
                std::string typo = text;
                typo[i] = wrong;
                Code out;
                EXPECT_NE(DecodeCode(typo, out), CodeError::None) << text << " -> " << typo;
            }
            // A character left out.
            std::string shorter = text;
            shorter.erase(i, 1);
            Code out;
            EXPECT_NE(DecodeCode(shorter, out), CodeError::None) << shorter;
        }
        // Two different neighbours swapped, across a dash too and the check among them: the
        // usual invite of the first example turned "...-YBFZ5-..." into "...-YBZF5-...", an
        // address elsewhere, under a check that weighed characters by odd numbers modulo 32.
        std::string plain;
        for (char ch : text)
            if (ch != '-') plain += ch;
        for (size_t i = 0; i + 1 < plain.size(); ++i) {
            if (plain[i] == plain[i + 1]) continue;
            std::string swapped = plain;
            std::swap(swapped[i], swapped[i + 1]);
            Code out;
            EXPECT_NE(DecodeCode(swapped, out), CodeError::None) << text << " -> " << swapped;
        }
    }
}

TEST(InviteCodeTest, ACodeIsReadAsPeopleTypeIt) {
    const Code c = Examples()[1];
    std::string text = EncodeCode(c);
    std::string typed;
    for (char ch : text) {
        if (ch == '-') {
            typed += "  ";
            continue;
        }
        // Lower case, and the letters that look like digits.
        typed += ch == '0' ? 'o' : ch == '1' ? 'l' : char(std::tolower(ch));
    }
    Code out;
    ASSERT_EQ(DecodeCode(" " + typed + "\n", out), CodeError::None) << typed;
    EXPECT_TRUE(out == c);
}

TEST(InviteCodeTest, WhatIsNoCodeSaysWhy) {
    const std::string good = EncodeCode(Examples()[0]);
    struct Case {
        std::string text;
        CodeError error;
    };
    const Case cases[] = {
        {"", CodeError::Empty},
        {" - -", CodeError::Empty},
        {"::1", CodeError::Ipv6},
        {"[2001:db8::1]:47100", CodeError::Ipv6},
        {"fe80::1%lo", CodeError::Ipv6},
        {good + "!", CodeError::Character},
        {"U" + good, CodeError::Character},
        {"AB", CodeError::Length},
        // The check agrees, but the first character says another length.
        {"000", CodeError::NoEndpoint},
    };
    for (const Case& c : cases) {
        Code out;
        EXPECT_EQ(DecodeCode(c.text, out), c.error) << "'" << c.text << "'";
    }
    // A reply where an invite is expected is a code of its own kind: the caller tells.
    Code out;
    ASSERT_EQ(DecodeCode(EncodeCode(Examples()[1]), out), CodeError::None);
    EXPECT_TRUE(out.reply);
}

TEST(InviteCodeTest, Ipv6LiteralsAreToldFromNamesAndCodes) {
    for (const char* v6 : {"::1", "[::1]:47100", "2001:db8::5", "fe80::1%eth0"})
        EXPECT_TRUE(IsIpv6Literal(v6)) << v6;
    for (const char* v4 : {"192.0.2.1", "192.0.2.1:47100", "example.org:5", "ABCDE-FGHJK"})
        EXPECT_FALSE(IsIpv6Literal(v4)) << v4;
}

// The STUN and TURN server settings: a value mistyped by a player is refused whole, never sent
// to the port it half names ("34x78" is no port 34).
TEST(InviteCodeTest, AServerSettingIsHostAndPortOrNothing) {
    struct Case {
        const char* text;
        const char* host;  // null: refused
        int port;
    };
    const Case cases[] = {
        {"198.51.100.1:3478", "198.51.100.1", 3478},
        {"turn.example.net:65535", "turn.example.net", 65535},
        {"198.51.100.1:34x78", nullptr, 0},
        {"198.51.100.1", nullptr, 0},
        {"198.51.100.1:0", nullptr, 0},
        {"198.51.100.1:99999", nullptr, 0},
        {"198.51.100.1:", nullptr, 0},
        {":3478", nullptr, 0},
        {"turn:198.51.100.1:3478", nullptr, 0},
        {"[2001:db8::1]:3478", nullptr, 0},
        {"198.51.100.1:-1", nullptr, 0},
    };
    for (const Case& c : cases) {
        std::string host;
        uint16_t port = 0;
        const bool ok = SplitServer(c.text, host, port);
        EXPECT_EQ(ok, c.host != nullptr) << c.text;
        if (ok && c.host) {
            EXPECT_EQ(host, c.host) << c.text;
            EXPECT_EQ(port, c.port) << c.text;
        }
    }
}

}  // namespace
