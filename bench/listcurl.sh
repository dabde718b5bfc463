#!/usr/bin/env bash
# A reader's own script for a reading list, the list bench's reference: for
# each DOI, site A's article page, the PDF's address from its <iframe, then
# the PDF, each a curl of its own; site B when A gives no page, no address
# or no PDF. Run as is, one paper after the other, or under xargs -P 2.
# The bench gives A and B (the sites' base addresses), CA (the authority)
# and OUT (the folder); a paper is named by its DOI, "/" made "_".
# Usage: listcurl.sh DOI...
set -u

fetch() { # BASE DOI FILE
    local page link
    page=$(curl -fsS --cacert "$CA" "$1$2") || return 1
    link=$(sed -n "s/.*<iframe src='\([^'#]*\).*/\1/p" <<<"$page" | head -n 1)
    [ -n "$link" ] && curl -fsS --cacert "$CA" -o "$3" "$link"
}

status=0
for doi in "$@"; do
    file=$OUT/${doi//\//_}.pdf
    if ! fetch "$A" "$doi" "$file" && ! fetch "$B" "$doi" "$file"; then
        echo "listcurl.sh: no PDF for $doi" >&2
        status=1
    fi
done
exit $status
