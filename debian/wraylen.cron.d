# Nightly maintenance of every game directory wray-setup listed in
# /etc/wray/games.d; on a system run by systemd, wray-maint.timer runs it.
5 0 * * * root [ -d /run/systemd/system ] || /usr/lib/games/wraylen/wray-nightly
