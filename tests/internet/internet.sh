#!/bin/sh
# A small internet inside this machine, for the net-play tests: network namespaces joined by
# veth pairs, documentation addresses only.
#
#   internet.sh up P ROUTER1 ROUTER2
#                                  builds it, names prefixed P, each home's router one of:
#                                    cone-drop-input    one public port for every destination
#                                                       (the home's own port where free), and
#                                                       what comes unasked to the router itself
#                                                       is dropped
#                                    cone-accept-input  the same, but the router takes in what
#                                                       comes to itself unasked (and keeps a
#                                                       note of it, as many home routers do)
#                                    symmetric          a public port of its own for each
#                                                       destination; input dropped
#                                    upnp, natpmp       cone-accept-input, and the caller runs
#                                                       miniupnpd there (its chains are there,
#                                                       empty; it checks, by STUN, that answers
#                                                       from a second address reach it)
#                                  "plain" is cone-drop-input
#   internet.sh down P             takes every namespace of P away (their servers die with them
#                                  when run by the caller in them), and the files a test gave
#                                  them (/etc/netns/P-*), quietly when there is none
#
#   P-out  192.0.2.130 ----------------------+
#                                            | 192.0.2.128/26
#   P-h1 192.0.2.2 -- P-r1 ===198.51.100.2== P-inet (198.51.100.1: the STUN server's)
#          192.0.2.0/26   NAT    198.51.100.0/26 |
#   P-h2 192.0.2.66 - P-r2 ===203.0.113.2====+ 203.0.113.0/26
#          192.0.2.64/26  NAT
#
# Each router masquerades its home behind its one public address and lets into the home only
# what answers its home's own traffic (or what miniupnpd forwards). The internet counts what
# the outside machine sends across (table inet watch). The STUN server's second address
# (198.51.100.5) is on the internet's side too.
set -e
cmd=$1
p=$2

link() {  # link NS1 IF1 ADDR1 NS2 IF2 ADDR2
    ip link add "$2" netns "$1" type veth peer name "$5" netns "$4"
    ip -n "$1" addr add "$3" dev "$2"
    ip -n "$4" addr add "$6" dev "$5"
    ip -n "$1" link set "$2" up
    ip -n "$4" link set "$5" up
}

router() {  # router NS KIND
    ip netns exec "$1" sysctl -qw net.ipv4.ip_forward=1
    unasked='iifname "wan" ct state new drop'
    flags=
    case "$2" in
    cone-drop-input | plain) ;;
    cone-accept-input | upnp | natpmp) unasked= ;;
    symmetric) flags=random ;;
    *)
        echo "no such router: $2" >&2
        exit 2
        ;;
    esac
    ip netns exec "$1" nft -f - <<NFT
table inet filter {
    chain input {
        type filter hook input priority 0; policy accept;
        $unasked
    }
    chain forward {
        type filter hook forward priority 0; policy drop;
        ct state established,related accept
        iifname "lan" accept
        jump miniupnpd
    }
    chain miniupnpd {
    }
    chain prerouting {
        type nat hook prerouting priority -100; policy accept;
        jump prerouting_miniupnpd
    }
    chain postrouting {
        type nat hook postrouting priority 100; policy accept;
        jump postrouting_miniupnpd
        oifname "wan" masquerade $flags
    }
    chain prerouting_miniupnpd {
    }
    chain postrouting_miniupnpd {
    }
}
NFT
}

case "$cmd" in
up)
    for n in inet r1 h1 r2 h2 out; do
        ip netns add "$p-$n"
        ip -n "$p-$n" link set lo up
    done
    link "$p-inet" r1 198.51.100.1/26 "$p-r1" wan 198.51.100.2/26
    link "$p-inet" r2 203.0.113.1/26 "$p-r2" wan 203.0.113.2/26
    link "$p-inet" out 192.0.2.129/26 "$p-out" eth 192.0.2.130/26
    link "$p-r1" lan 192.0.2.1/26 "$p-h1" eth 192.0.2.2/26
    link "$p-r2" lan 192.0.2.65/26 "$p-h2" eth 192.0.2.66/26
    ip netns exec "$p-inet" sysctl -qw net.ipv4.ip_forward=1
    # The STUN server's second address, for miniupnpd's check of its router.
    ip -n "$p-inet" addr add 198.51.100.5/26 dev r1
    ip -n "$p-r1" route add default via 198.51.100.1
    ip -n "$p-r2" route add default via 203.0.113.1
    ip -n "$p-out" route add default via 192.0.2.129
    ip -n "$p-h1" route add default via 192.0.2.1
    ip -n "$p-h2" route add default via 192.0.2.65
    router "$p-r1" "$3"
    router "$p-r2" "$4"
    ip netns exec "$p-inet" nft add table inet watch
    ip netns exec "$p-inet" nft add chain inet watch forward \
        "{ type filter hook forward priority 0; policy accept; }"
    ip netns exec "$p-inet" nft add rule inet watch forward ip saddr 192.0.2.130 counter
    ;;
down)
    for n in inet r1 h1 r2 h2 out; do
        ip netns pids "$p-$n" 2>/dev/null | xargs -r kill -9 2>/dev/null || true
        ip netns del "$p-$n" 2>/dev/null || true
        rm -rf "/etc/netns/$p-$n"
        rmdir /etc/netns 2>/dev/null || true
    done
    ;;
*)
    echo "usage: $0 up PREFIX ROUTER1 ROUTER2 | down PREFIX" >&2
    exit 2
    ;;
esac
