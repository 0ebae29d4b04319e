#!/usr/bin/env bash
# Runs one Windows program under our private Wine setup; ctest uses it as the
# cross-compiling emulator, so every argument is passed through unchanged.
source "$(dirname "${BASH_SOURCE[0]}")/wine_env.sh" || exit 1
exec wine "$@"
