# The figures on emulated links, for scripts/bench: sourced after
# bench/linkemu/links.sh, run by run_links. Uses the script's run folder,
# the tests' authority ($certs), the driver ($driver), nginx_config,
# tls_server and failed.

# name|round trip, ms|rate, Mbit/s (0: not paced)|loss|bottleneck queue, bytes (0: the
# emulator's own, 1.5 bandwidth-delay products)|server's port|shown as|the driver's options
# Port 8443 gives each request at most 2 MiB/s (nginx's limit_rate). Link (a)
# drops at a home router's queue of 500 kB, below its bandwidth-delay product.
LINKS=(
    "a|80|50|0|500000|443|(a) 80 ms, 50 Mbit/s, 500 kB queue|--box-goal 1.15 --worst-goal 0.95 --save-hold-ms 3000 --save-goal-ms 100"
    "b|200|20|0.005|0|443|(b) 200 ms, 20 Mbit/s, 0.5 % loss|--box-goal 3 --worst-goal 0.95"
    "c|40|0|0|0|8443|(c) 40 ms, 2 MiB/s per connection|--box-goal 3 --aria-goal 1 --worst-goal 0.95 --save-hold-ms 3000 --click-to-link --link-goal-ms 100"
)
# --quick: one link, the smallest PDF, one round, every kind of figure once.
# A full run also has the same figures on loopback, first.
QUICK_LINK="a|80|50|0|500000|443|(a) 80 ms, 50 Mbit/s, 500 kB queue|--save-hold-ms 3000 --click-to-link"

links_dir=

# The server's certificate for its address on the link, from the tests' authority.
link_certificate() {
    openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes \
        -keyout "$links_dir/link.key" -subj "/O=Lintavo tests/CN=$LINK_SERVER_IP" \
        -out "$links_dir/link.csr" 2>/dev/null
    printf '%s\n' 'basicConstraints=critical,CA:FALSE' 'keyUsage=critical,digitalSignature' \
        'extendedKeyUsage=serverAuth' "subjectAltName=IP:$LINK_SERVER_IP" >"$links_dir/link.ext"
    openssl x509 -req -sha256 -days 7 -in "$links_dir/link.csr" -CA "$certs/ca.crt" \
        -CAkey "$certs/ca.key" -set_serial "$((RANDOM * 32768 + RANDOM))" \
        -extfile "$links_dir/link.ext" -out "$links_dir/link.crt" 2>/dev/null
}

# TLS 1.3 as well, as Debian's own nginx.conf offers it: a new connection
# costs one round trip for TLS, not two.
start_link_server() {
    local cert=$links_dir/link.crt key=$links_dir/link.key tls='ssl_protocols TLSv1.2 TLSv1.3;'
    nginx_config "$links_dir" "$(tls_server 443 "$cert" "$key" "$links_dir" "$tls")
$(tls_server 8443 "$cert" "$key" "$links_dir" "$tls limit_rate 2m;")" >"$links_dir/nginx.conf"
    in_server nginx -p "$links_dir" -c "$links_dir/nginx.conf" -e "$links_dir/error.log" ||
        failed "nginx did not start in the server's namespace" "$links_dir/error.log"
}

# Nothing may take the client elsewhere than through the link.
client() {
    in_client env -u http_proxy -u https_proxy -u HTTP_PROXY -u HTTPS_PROXY -u all_proxy \
        -u ALL_PROXY "$@"
}

# The driver on the link's client side (RUNNER client), or here (RUNNER env).
drive_link() { # RUNNER BASE ROOT ACCESS_LOG NAME [OPTIONS...]
    local runner=$1 base=$2 root=$3 log=$4 name=$5
    shift 5
    "$runner" QT_QPA_PLATFORM=offscreen QT_FORCE_STDERR_LOGGING=1 ${LINTAVO_BENCH_WRAP:-} \
        "$driver" --link "$name" "$@" --base "$base" --root "$root" --work "$links_dir/work" \
        --ca "$certs/ca.crt" --access-log "$log" >>"$links_dir/table.md" \
        2>>"$links_dir/trace.log"
}

# The server's TCP counter NAME (OutSegs, RetransSegs) in its namespace.
server_tcp() { # NAME
    in_server awk -v name="$1" '$1 == "Tcp:" && !seen { for (i = 2; i <= NF; i++) at[$i] = i; seen = 1; next }
        $1 == "Tcp:" { print $at[name] }' /proc/net/snmp
}

median_of() {
    sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# What the link really does, before the figures: the round trip as five TCP
# connects, and the rate of one curl of 32 MiB.
check_link_timing() { # PORT
    local url=https://$LINK_SERVER_IP:$1/check-32M.bin connect rate
    connect=$(for _ in 1 2 3 4 5; do
        client curl -sS --cacert "$certs/ca.crt" -o /dev/null -w '%{time_connect}\n' \
            "https://$LINK_SERVER_IP:$1/check-1.bin"
    done | median_of)
    rate=$(client curl -sS --cacert "$certs/ca.crt" -o /dev/null -w '%{speed_download}' "$url")
    awk -v c="$connect" -v r="$rate" \
        'BEGIN { printf "%.1f ms | %.1f Mbit/s (%.2f MiB/s)", c * 1000, r * 8 / 1e6, r / 1048576 }'
}

# What the emulator counted over the link's whole run: the packets lost and
# dropped from the server to the client, and how late it sent any packet
# either way; and what the server's TCP sent again meanwhile.
check_link_loss() { # OUT_BEFORE RETRANS_BEFORE
    local out retrans
    out=$(($(server_tcp OutSegs) - $1))
    retrans=$(($(server_tcp RetransSegs) - $2))
    link_down
    sed -n 's/^\(a to b\|b to a\): \([0-9]*\) packets.* lost \([0-9]*\) .*full queue \([0-9]*\),.*late by \([0-9.]*\) ms.*over 1 ms \([0-9]*\)$/\1 \2 \3 \4 \5 \6/p' \
        "$links_dir/link.log" | awk -v out="$out" -v re="$retrans" '
        { if ($7 + 0 > late) late = $7 + 0; over += $8 }
        $1 == "a" { packets = $4; lost = $5; queue = $6 }
        END {
            printf "%.3f %% (%d of %d), %d at the full queue | %.3f %% (%d of %d) | %.2f ms, %d over 1 ms",
                100 * lost / packets, lost, packets, queue, 100 * re / out, re, out, late, over
        }'
}

run_link() { # QUICK LINE
    local quick=$1 name rtt rate loss queue port shown options timing out0 retrans0 losses
    IFS='|' read -r name rtt rate loss queue port shown options <<<"$2"
    : >"$links_dir/link.log"
    link_up "$rtt" "$rate" "$loss" "$queue" || failed "the link emulator did not start" "$links_dir/link.log"
    echo "Link $shown" >&2
    [ -z "$quick" ] && timing=$(check_link_timing "$port")
    out0=$(server_tcp OutSegs) retrans0=$(server_tcp RetransSegs)
    # shellcheck disable=SC2086
    drive_link client "https://$LINK_SERVER_IP:$port/" "$links_dir/www" "$links_dir/access.log" \
        "$shown" $options ${quick:+--quick} ||
        failed "the driver on link $name, exit $?" "$links_dir/trace.log"
    losses=$(check_link_loss "$out0" "$retrans0")
    [ -z "$quick" ] || return 0
    local set="$rtt ms"
    [ "$rate" != 0 ] && set="$set, $rate Mbit/s"
    [ "$loss" != 0 ] && set="$set, loss $loss each way"
    [ "$queue" != 0 ] && set="$set, queue $queue bytes"
    [ "$port" = 8443 ] && set="$set, limit_rate 2m"
    echo "| $shown | $set | $timing | $losses |" >>"$links_dir/check.md"
}

# The same figures with no link between, on the loopback server: what a link adds.
run_loopback() { # PORT
    echo "Loopback" >&2
    drive_link env "https://127.0.0.1:$1/" "$run/www" "$run/access.log" loopback \
        --save-hold-ms 3000 --click-to-link ||
        failed "the driver on loopback, exit $?" "$links_dir/trace.log"
}

run_links() { # QUICK [LOOPBACK_PORT]
    local quick=$1 began=$SECONDS load
    load=$(cut -d' ' -f1 /proc/loadavg)
    links_dir=$run/links
    mkdir -p "$links_dir/www" "$links_dir/work" "$links_dir/tmp"
    links_init "$LINTAVO_ROOT/build-bench/bench/lintavo_linkemu" "$links_dir/link.log"
    link_certificate || failed "no certificate for the link's server" /dev/null
    head -c 1 /dev/urandom >"$links_dir/www/check-1.bin"
    [ -z "$quick" ] && head -c $((32 * 1048576)) /dev/urandom >"$links_dir/www/check-32M.bin"
    start_link_server
    echo "Links: the server's congestion control $(link_congestion_control)" >&2
    : >"$links_dir/table.md"
    : >"$links_dir/check.md"
    if [ -n "$quick" ]; then
        run_link 1 "$QUICK_LINK"
    else
        [ -z "${2:-}" ] || run_loopback "$2"
        local line
        for line in "${LINKS[@]}"; do run_link "" "$line"; done
    fi
    {
        echo "| figure | Lintavo | reference | goal | result |"
        echo "| --- | --- | --- | --- | --- |"
        cat "$links_dir/table.md"
    } >"$links_dir/figures.md"
    cat "$links_dir/figures.md"
    {
        echo "Last run: $(date -I), $(cpu_count) processors, the server's congestion control" \
            "$(link_congestion_control); $(((SECONDS - began + 30) / 60)) minutes, load average" \
            "$load at the start and $(cut -d' ' -f1 /proc/loadavg) at the end."
        echo
        cat "$links_dir/figures.md"
    } >"$links_dir/block.md"
    if [ -z "$quick" ]; then
        {
            echo "| link | set | TCP connect, median of 5 | one curl of 32 MiB | lost, server to client (emulator) | resent by the server's TCP | the emulator late by |"
            echo "| --- | --- | --- | --- | --- | --- | --- |"
            cat "$links_dir/check.md"
        } >"$links_dir/check.table"
        cat "$links_dir/check.table"
        mv "$links_dir/check.table" "$links_dir/check.md"
    fi
}
