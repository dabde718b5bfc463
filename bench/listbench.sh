# The reading list's figures, for scripts/bench: sourced after
# bench/linkbench.sh, run by run_list. Uses the script's run folder, the
# tests' authority ($certs), the driver ($driver), the links' namespaces and
# their server's certificate (made here when the link figures did not run),
# nginx_config, tls_server and failed.

# name in LINKS|site A's port (site B's is the next)|shown as
# On link (c) the sites give each request at most 2 MiB/s, as its server does.
LIST_LINKS=(
    "a|1443|(a) 80 ms, 50 Mbit/s"
    "c|2443|(c) 40 ms, 2 MiB/s per connection"
)

list_dir=

# The sites of the list, each its own server on the link's far side: A lacks
# a few of the papers B has.
start_list_server() {
    local cert=$links_dir/link.crt key=$links_dir/link.key tls='ssl_protocols TLSv1.2 TLSv1.3;'
    local capped="$tls limit_rate 2m;"
    nginx_config "$list_dir" "$(tls_server 1443 "$cert" "$key" "$list_dir/a" "$tls")
$(tls_server 1444 "$cert" "$key" "$list_dir/b" "$tls")
$(tls_server 2443 "$cert" "$key" "$list_dir/a" "$capped")
$(tls_server 2444 "$cert" "$key" "$list_dir/b" "$capped")" >"$list_dir/nginx.conf"
    in_server nginx -p "$list_dir" -c "$list_dir/nginx.conf" -e "$list_dir/error.log" ||
        failed "the list's nginx did not start in the server's namespace" "$list_dir/error.log"
}

# The driver on the link's client side (RUNNER client), or here (RUNNER env).
drive_list() { # RUNNER OPTIONS...
    local runner=$1
    shift
    "$runner" QT_QPA_PLATFORM=offscreen QT_FORCE_STDERR_LOGGING=1 ${LINTAVO_BENCH_WRAP:-} \
        "$driver" "$@" --root "$list_dir" --work "$list_dir/work" --ca "$certs/ca.crt" \
        --access-log "$list_dir/access.log" --script "$LINTAVO_ROOT/bench/listcurl.sh" \
        >>"$list_dir/table.md" 2>>"$list_dir/trace.log"
}

# The list on one link, whose round trip, rate, loss and queue are those of LINKS.
run_list_on() { # QUICK LINE
    local quick=$1 name port shown line rtt rate loss queue _
    IFS='|' read -r name port shown <<<"$2"
    for line in "${LINKS[@]}"; do [ "${line%%|*}" = "$name" ] && break; done
    IFS='|' read -r _ rtt rate loss queue _ <<<"$line"
    : >"$links_dir/link.log"
    link_up "$rtt" "$rate" "$loss" "$queue" || failed "the link emulator did not start" "$links_dir/link.log"
    echo "List on link $shown" >&2
    drive_list client --list "$shown" --base "https://$LINK_SERVER_IP:$port/" \
        --second-base "https://$LINK_SERVER_IP:$((port + 1))/" ${quick:+--quick} ||
        failed "the list on link $name, exit $?" "$list_dir/trace.log"
    link_down
}

run_list() { # QUICK WITH_LINKS
    local quick=$1 began=$SECONDS load
    load=$(cut -d' ' -f1 /proc/loadavg)
    list_dir=$run/list
    mkdir -p "$list_dir/work" "$list_dir/tmp"
    : >"$list_dir/table.md"
    echo "List: a long list read into rows" >&2
    drive_list env --list-read ${quick:+--quick} || failed "the list's reading, exit $?" "$list_dir/trace.log"
    if [ -n "$2" ]; then
        if [ -z "$link_server_ns" ]; then
            links_dir=$run/links
            mkdir -p "$links_dir"
            links_init "$LINTAVO_ROOT/build-bench/bench/lintavo_linkemu" "$links_dir/link.log"
            link_certificate || failed "no certificate for the link's server" /dev/null
        fi
        start_list_server
        local line
        for line in "${LIST_LINKS[@]}"; do
            run_list_on "$quick" "$line"
            [ -n "$quick" ] && break
        done
    fi
    {
        echo "| figure | Lintavo | reference | goal | result |"
        echo "| --- | --- | --- | --- | --- |"
        cat "$list_dir/table.md"
    } >"$list_dir/figures.md"
    cat "$list_dir/figures.md"
    {
        echo "Last run: $(date -I), $(cpu_count) processors, the server's congestion control" \
            "$(link_congestion_control 2>/dev/null || echo unknown); $(((SECONDS - began + 30) / 60))" \
            "minutes, load average $load at the start and $(cut -d' ' -f1 /proc/loadavg) at the end."
        echo
        cat "$list_dir/figures.md"
    } >"$list_dir/block.md"
}
