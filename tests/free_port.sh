# Sourced by the scripts that start servers on loopback: free_port prints a
# port that nothing uses, chosen below the kernel's ephemeral range.
#
# The kernel hands out ports from that range by itself: to every bind to port
# 0 and as the source port of every outgoing connection. A server stopped and
# started again on such a port can find it taken meanwhile by some other
# program's connection (ctest runs two tests at once, some with a thousand
# connections open), and then its bind fails with "Address already in use";
# and a connection to the port while the server is down can be given that very
# port as its source, a TCP self-connect that reads its own request back as
# the answer (a proxy in front reports a 502). Below the range, only a program
# that names the port can take it.
free_port() {
  python3 - <<'PY'
import random, socket
try:
    low = int(open("/proc/sys/net/ipv4/ip_local_port_range").read().split()[0])
except (OSError, ValueError, IndexError):
    low = 32768
candidates = range(10000, low) if low > 11000 else range(0)
for port in random.sample(candidates, min(200, len(candidates))):
    s = socket.socket()
    try:
        s.bind(("127.0.0.1", port))  # without SO_REUSEADDR: a port in TIME_WAIT is refused too
    except OSError:
        continue
    finally:
        s.close()
    print(port)
    break
else:
    # An unusual range leaves no room below it: any free port, as before.
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    print(s.getsockname()[1])
    s.close()
PY
}
