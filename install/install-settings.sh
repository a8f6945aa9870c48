#!/usr/bin/env bash
# Writes the machine-wide settings of a new installation: the template beside this script with a fresh
# installation ID and the service addresses given as arguments. Usage:
#   install-settings.sh GATEWAY_URL POLL_URL UPLOAD_URL [TARGET]
set -euo pipefail
[ $# -ge 3 ] || { echo "usage: $0 GATEWAY_URL POLL_URL UPLOAD_URL [TARGET]" >&2; exit 2; }
here="$(cd "$(dirname "$0")" && pwd)"
target="${4:-/etc/brisvane/transmitter.reg}"
id="{$(cat /proc/sys/kernel/random/uuid | tr 'a-f' 'A-F')}"

for url in "$1" "$2" "$3"; do
    [[ "$url" =~ ^https?://[^\"[:space:]]+$ ]] || { echo "not an http or https address: $url" >&2; exit 2; }
done
escape() { printf '%s' "$1" | sed -e 's/[&|]/\\&/g'; }

mkdir -p "$(dirname "$target")"
sed -e "s|^\"ID\"=\"\"|\"ID\"=\"$id\"|" \
    -e "s|^\"URL\"=\"\"|\"URL\"=\"$(escape "$1")\"|" \
    -e "s|^\"PollURL\"=\"\"|\"PollURL\"=\"$(escape "$2")\"|" \
    -e "s|^\"UploadURL\"=\"\"|\"UploadURL\"=\"$(escape "$3")\"|" \
    "$here/transmitter.reg" > "$target.new"
chmod 0644 "$target.new"
mv "$target.new" "$target"
"$here/install-data-folder.sh"
