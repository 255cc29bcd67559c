#!/bin/sh
# Runs a command beside a window manager on the X server of $DISPLAY: the
# manager named first, the command after it. The tests wait until the
# manager has taken the screen (KV_WINDOW_MANAGER tells them one comes).
manager=$1
shift
"$manager" &
managerPid=$!
KV_WINDOW_MANAGER=$manager "$@"
status=$?
kill "$managerPid" 2>/dev/null
wait "$managerPid" 2>/dev/null
exit $status
