# Shared by the command-line scenario scripts. Source it once the script has
# taken its own first argument; it parses
#   [--wine] [--reference CLI] -- PROGRAM...
# from the remaining arguments and sets program, reference, wine_paths and work.
wine_paths=0
reference=""
while [ $# -gt 0 ]; do
  case "$1" in
    --wine) wine_paths=1; shift ;;
    --reference) reference="$2"; shift 2 ;;
    --) shift; break ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
program=("$@")
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# How PROGRAM must see a path: under Wine, as a Z:\ path.
arg_path() {
  if [ "$wine_paths" = 1 ] && [ -n "$1" ]; then
    local p="$1"
    case "$p" in /*) ;; *) p="$PWD/$p" ;; esac
    printf 'Z:%s' "${p//\//\\}"
  else
    printf '%s' "$1"
  fi
}

# Ends the script with the verdict for `what`.
finish() {
  if [ $failures -ne 0 ]; then
    echo "$failures $1 scenario(s) failed" >&2
    exit 1
  fi
  echo "$1 scenarios passed"
}
