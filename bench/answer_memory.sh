#!/usr/bin/env bash
# Memory of account setup (`agx account add`) against a server whose answer is 200 MB, plain
# or as a 5 MB gzip that expands to it: the answer is refused at its limit, and the process's
# peak resident memory (maximum RSS) stays far below the answer's size.
# Goal: under 150 MB for each (the listing limit is 64 MB).
#
# usage: bench/answer_memory.sh [AGX]     (default: build/release/agx)
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
agx=$(realpath "${1:-$here/build/release/agx}")
work=$(mktemp -d)
trap 'kill "$server" 2>/dev/null || true; rm -rf "$work"' EXIT

# A loopback server answering every request with 200 MB (/plain/...) or the gzip (/gzip/...).
cat >"$work/server.py" <<'PY'
import http.server, random, socketserver, sys, zlib
random.seed(7)
piece = bytearray(b" " * (1 << 20))
for k in range(0, len(piece), 40):
    piece[k] = random.choice(b"abcdefghijklmnopqrstuvwxyz")
piece = bytes(piece)
head = b'<?xml version="1.0"?><d:multistatus xmlns:d="DAV:">'
gz = zlib.compressobj(6, zlib.DEFLATED, 31)
gzipped = gz.compress(head) + b"".join(gz.compress(piece) for _ in range(200)) + gz.flush()
class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def answer(self):
        self.rfile.read(int(self.headers.get("Content-Length") or 0))
        self.send_response(207)
        self.send_header("Content-Type", "application/xml")
        self.send_header("Connection", "close")
        if self.path.startswith("/gzip/"):
            self.send_header("Content-Encoding", "gzip")
            self.send_header("Content-Length", str(len(gzipped)))
            self.end_headers()
            self.wfile.write(gzipped)
        else:
            self.end_headers()
            try:
                self.wfile.write(head)
                for _ in range(200):
                    self.wfile.write(piece)
            except (BrokenPipeError, ConnectionResetError):
                pass
    do_PROPFIND = do_REPORT = do_GET = answer
    def log_message(self, *args):
        pass
class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
server = Server(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
PY
python3 "$work/server.py" >"$work/port" &
server=$!
for _ in $(seq 1 200); do [ -s "$work/port" ] && break; sleep 0.1; done
port=$(head -1 "$work/port")

for kind in plain gzip; do
  # The peak resident memory of agx, read by its parent from getrusage.
  python3 - "$agx" "$work/home-$kind" "http://127.0.0.1:$port/$kind/" "$kind" <<'PY'
import resource, subprocess, sys
agx, home, url, kind = sys.argv[1:5]
run = subprocess.run([agx, "account", "--home", home, "add", url, "alice"], input=b"secret\n",
                     capture_output=True)
peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024
print(f"{kind:5}: exit {run.returncode}, peak memory {peak:.0f} MB: "
      f"{run.stderr.decode().strip()}")
PY
done
