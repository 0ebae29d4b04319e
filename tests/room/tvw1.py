"""The room messages for the scenario scripts: requests out, responses in."""
import http.client
import struct


def _string(b):
    return struct.pack("<I", len(b)) + b


def request(command, code=b"", token=b"", revision=0, state=None, action=(0, 0, b"", -1, 0)):
    """command 1 Create, 2 Join, 3 Sync, 4 Leave; state is (userId, playerName) or None;
    action is (id, kind, target, slot, fingerprint)."""
    out = b"TVW1" + struct.pack("<I", command) + _string(code) + _string(token) + struct.pack("<Q", revision)
    if state is None:
        out += struct.pack("<I", 0)
    else:
        user_id, name = state
        out += struct.pack("<I", 1) + struct.pack("<Qiii", user_id, -1, -1, -1) + struct.pack("<Q", 0)
        out += _string(b"") + _string(b"") + _string(name) + struct.pack("<IQiI", 0, 0, -1, 0)
    aid, kind, target, slot, fingerprint = action
    return out + struct.pack("<QI", aid, kind) + _string(target) + struct.pack("<iQ", slot, fingerprint)


class _Reader:
    def __init__(self, data):
        self.data, self.off = data, 0

    def take(self, fmt):
        v = struct.unpack_from(fmt, self.data, self.off)
        self.off += struct.calcsize(fmt)
        return v if len(v) > 1 else v[0]

    def string(self):
        n = self.take("<I")
        s = self.data[self.off:self.off + n]
        self.off += n
        return s


def _state(r):
    user_id, _slot, _team, _color, _hero = r.take("<QiiiQ")
    r.string(), r.string()
    name = r.string()
    r.take("<IQi")
    for _ in range(r.take("<I")):
        r.take("<I")
        r.string()
    return {"userId": user_id, "playerName": name}


def answer(data):
    """The decoded response as a dict; members only when the list was sent."""
    if data[:4] != b"TVW1":
        raise ValueError("not a room response: %r" % data[:40])
    r = _Reader(data)
    r.off = 4
    out = {"status": r.take("<I"), "message": r.string().decode()}
    if out["status"] != 0:
        return out
    out["code"], out["token"], out["self"] = r.string(), r.string(), r.string()
    out["revision"] = r.take("<Q")
    if r.take("<I"):
        out["members"] = []
        for _ in range(r.take("<I")):
            m = {"id": r.string(), "state": _state(r), "pairedWith": r.string()}
            m["pairState"], m["active"], m["hintSlot"], m["hintId"] = r.take("<IIiQ")
            m["hintFrom"] = r.string()
            m["hintFingerprint"] = r.take("<Q")
            out["members"].append(m)
    return out


def post(conn_factory, body):
    """One exchange on a fresh connection, as the client makes it. Returns (HTTP status, decoded or None)."""
    conn = conn_factory()
    try:
        conn.request("POST", "/api", body, {"Content-Type": "application/octet-stream", "Connection": "close"})
        resp = conn.getresponse()
        data = resp.read()
        return resp.status, answer(data) if resp.status == 200 else None
    finally:
        conn.close()


def plain(port):
    return lambda: http.client.HTTPConnection("127.0.0.1", port, timeout=5)
