-- wrk script for nginx's fixed answer: a POST on a new connection per request,
-- as the client sends them.
wrk.method = "POST"
wrk.body = string.rep("x", 147)
wrk.headers["Content-Type"] = "application/octet-stream"
wrk.headers["Connection"] = "close"

function done(summary, latency, requests)
  io.write(string.format("RESULT rps=%.1f p99_ms=%.3f errors=%d\n", summary.requests / (summary.duration / 1e6),
    latency:percentile(99) / 1000, summary.errors.connect + summary.errors.read + summary.errors.write +
    summary.errors.status + summary.errors.timeout))
end
