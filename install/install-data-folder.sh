#!/usr/bin/env bash
# Makes the data folder that all users' programs share (the database lives there): owned by the group of the
# machine's transmitter users and open to that group only, never to others, so that no user can plant a
# database for another. Mode 2770 makes the files created inside belong to the folder's group. Usage, as root:
#   install-data-folder.sh [USER...]
# adds the named users to the group, or with none named every regular account (UID_MIN to UID_MAX of
# /etc/login.defs); they can use the folder from their next login on. Later accounts are added with
# "usermod -a -G brisvane NAME". BRV_COMMON_APPDATA moves the folder as it does for the programs, and
# BRV_GROUP names another group.
set -euo pipefail
group="${BRV_GROUP:-brisvane}"
data="${BRV_COMMON_APPDATA:-/var/lib}/Brisvane/Data"

getent group "$group" >/dev/null || groupadd --system "$group"

login_def() { awk -v key="$1" '$1 == key { print $2 }' /etc/login.defs 2>/dev/null | tail -n 1; }
if [ $# -eq 0 ]; then
    uid_min="$(login_def UID_MIN)"
    uid_max="$(login_def UID_MAX)"
    mapfile -t users < <(getent passwd | awk -F: -v lo="${uid_min:-1000}" -v hi="${uid_max:-60000}" \
        '$3 >= lo && $3 <= hi { print $1 }')
else
    users=("$@")
fi
for user in "${users[@]}"; do
    id -nG "$user" | tr ' ' '\n' | grep -qxF "$group" || usermod -a -G "$group" "$user"
done

mkdir -p "$data"
chgrp "$group" "$data"
chmod 2770 "$data"

# The files of an earlier installation, whose folder was open to all, join the group and close to others. A
# link in their place is left alone: it could point anywhere.
for file in "$data"/brv.mdb "$data"/brv.mdb-wal "$data"/brv.mdb-shm "$data"/brv.mdb.lock; do
    if [ -L "$file" ]; then
        echo "left alone, not a plain file: $file" >&2
    elif [ -f "$file" ]; then
        chgrp "$group" "$file"
        chmod 0660 "$file"
    fi
done
