# Emulated network links for the benchmark. Sourced, not run; needs root.
#
# Two network namespaces, a server's and a client's, each with a TUN device;
# lintavo_linkemu relays the packets between the devices, delaying, pacing
# and dropping them. The server is $LINK_SERVER_IP, the client
# $LINK_CLIENT_IP; nothing else is reachable from either side.
#
#   links_unavailable        says why links cannot be made here, or nothing
#   links_init EMULATOR LOG  names the run's namespaces and makes them
#   link_up RTT_MS MBIT LOSS [QUEUE_BYTES]
#                            starts a link (MBIT 0: not paced; QUEUE_BYTES 0 or
#                            none: the emulator's own), replacing one
#   link_down                stops it; its devices go with the emulator
#   in_server CMD… / in_client CMD…   runs a command on that side
#   link_congestion_control  the server's, e.g. cubic
#   links_teardown           stops everything; safe to call more than once
#
# The caller traps EXIT to call links_teardown. Namespaces left by a run that
# was killed outright (its process gone) are removed by the next links_init.

LINK_SERVER_IP=10.77.0.1
LINK_CLIENT_IP=10.77.0.2
LINK_PREFIX=lintavo-bench-
link_emulator=
link_server_ns=
link_client_ns=
link_pid=
link_log=

links_unavailable() {
    if [ "$(id -u)" -ne 0 ]; then
        echo "they need root"
    elif [ ! -c /dev/net/tun ]; then
        echo "there is no /dev/net/tun"
    elif ! ip netns add "$LINK_PREFIX$$-probe" 2>/dev/null; then
        echo "no network namespace can be made"
    else
        ip netns del "$LINK_PREFIX$$-probe"
    fi
}

links_init() { # EMULATOR LOG
    link_emulator=$1
    link_log=$2
    local ns owner
    for ns in $(ip netns list | awk '{print $1}'); do
        case $ns in "$LINK_PREFIX"*-server | "$LINK_PREFIX"*-client) ;; *) continue ;; esac
        owner=${ns#"$LINK_PREFIX"}
        owner=${owner%-*}
        kill -0 "$owner" 2>/dev/null && continue
        # What that run started in it (its server) would keep it alive.
        ip netns pids "$ns" 2>/dev/null | xargs -r kill 2>/dev/null || true
        ip netns del "$ns" 2>/dev/null || true
    done
    link_server_ns=$LINK_PREFIX$$-server
    link_client_ns=$LINK_PREFIX$$-client
    ip netns add "$link_server_ns"
    ip netns add "$link_client_ns"
    local side
    for side in "$link_server_ns" "$link_client_ns"; do
        ip -n "$side" link set lo up
        # Every connection starts as a first visit would: nothing learnt
        # from the one before (its round trip, its slow-start threshold).
        ip netns exec "$side" sysctl -qw net.ipv4.tcp_no_metrics_save=1
    done
    # A namespace starts with this machine's congestion control, and may
    # only be given one the machine allows (tcp_allowed_congestion_control).
    if [ -n "${LINTAVO_BENCH_LINK_CC:-}" ]; then
        ip netns exec "$link_server_ns" sysctl -qw \
            net.ipv4.tcp_congestion_control="$LINTAVO_BENCH_LINK_CC"
    fi
}

link_congestion_control() {
    ip netns exec "$link_server_ns" sysctl -n net.ipv4.tcp_congestion_control
}

in_server() { ip netns exec "$link_server_ns" "$@"; }
in_client() { ip netns exec "$link_client_ns" "$@"; }

link_up() { # RTT_MS MBIT LOSS [QUEUE_BYTES]
    link_down
    rm -f "$link_log.ready"
    local queue=()
    [ "${4:-0}" != 0 ] && queue=(--queue-bytes "$4")
    "$link_emulator" --netns-a "$link_server_ns" --dev-a lnk0 \
        --netns-b "$link_client_ns" --dev-b lnk0 \
        --rtt-ms "$1" --rate-mbit "$2" --loss "$3" "${queue[@]}" --seed 1 \
        >"$link_log.ready" 2>>"$link_log" &
    link_pid=$!
    local _
    for _ in $(seq 100); do
        [ -s "$link_log.ready" ] && break
        kill -0 "$link_pid" 2>/dev/null || break
        sleep 0.05
    done
    if [ ! -s "$link_log.ready" ]; then
        echo "The link emulator did not start:" >&2
        cat "$link_log" >&2
        return 1
    fi
    cat "$link_log.ready" >>"$link_log"
    ip -n "$link_server_ns" addr add "$LINK_SERVER_IP" peer "$LINK_CLIENT_IP" dev lnk0
    ip -n "$link_client_ns" addr add "$LINK_CLIENT_IP" peer "$LINK_SERVER_IP" dev lnk0
    # The devices' own queues never fill: the emulated one is the bottleneck.
    local side
    for side in "$link_server_ns" "$link_client_ns"; do
        ip -n "$side" link set lnk0 txqueuelen 10000 up
    done
}

link_down() {
    [ -n "$link_pid" ] || return 0
    kill "$link_pid" 2>/dev/null || true
    wait "$link_pid" 2>/dev/null || true
    link_pid=
}

links_teardown() {
    link_down
    local ns
    for ns in "$link_server_ns" "$link_client_ns"; do
        [ -n "$ns" ] && ip netns del "$ns" 2>/dev/null || true
    done
    link_server_ns=
    link_client_ns=
}
