#!/bin/sh
# Starts rarizirovu from the operator's own program folder.
#
# The program keeps Login.INI, its work folders and its temporary files in its program
# folder. Installed, that folder (/usr/lib/rarizirovu) belongs to root, so each operator gets
# one of their own: the site's Login.INI is copied there once (the program rewrites it, for
# instance when the operator switches databases), the skins and the public module library
# are linked from the installed folder.
set -e
installed=/usr/lib/rarizirovu
home=${RARIZIROVU_HOME:-${XDG_DATA_HOME:-$HOME/.local/share}/rarizirovu}
mkdir -p "$home"
chmod 700 "$home"
for f in /etc/rarizirovu/Login.INI /etc/rarizirovu/FirstLogin.INI /etc/rarizirovu/AutoUpdate.ini; do
  if [ -r "$f" ] && [ ! -e "$home/$(basename "$f")" ]; then
    cp "$f" "$home/"
  fi
done
for f in skins libpublicdll.so; do
  if [ ! -e "$home/$f" ]; then
    ln -sfn "$installed/$f" "$home/$f"
  fi
done
export RARIZIROVU_HOME="$home"
cd "$home"
exec "$installed/rarizirovu" "$@"
