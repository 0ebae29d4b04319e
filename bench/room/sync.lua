-- wrk script: steady-state room Syncs, one body per member in turn, each on a
-- new connection as the real client does. BODIES names the Lua body table;
-- EXPECT is the response size of a steady Sync (0: do not check).
local bodies_file = os.getenv("BODIES")
local expect = tonumber(os.getenv("EXPECT") or "0")
local requests = {}
local next_index = 1
local threads = {}

function setup(thread)
  table.insert(threads, thread)
end

function init(args)
  local hex = dofile(bodies_file)
  for i, h in ipairs(hex) do
    local body = h:gsub("..", function(cc) return string.char(tonumber(cc, 16)) end)
    requests[i] = wrk.format("POST", "/api",
      {["Content-Type"] = "application/octet-stream", ["Connection"] = "close"}, body)
  end
  next_index = math.random(#requests)
  bad = 0
end

function request()
  local r = requests[next_index]
  next_index = next_index % #requests + 1
  return r
end

function response(status, headers, body)
  if status ~= 200 or (expect > 0 and #body ~= expect) then bad = bad + 1 end
end

function done(summary, latency, requests_done)
  local b = 0
  for _, t in ipairs(threads) do b = b + (t:get("bad") or 0) end
  io.write(string.format("RESULT rps=%.1f p50_ms=%.3f p99_ms=%.3f requests=%d errors=%d unexpected=%d\n",
    summary.requests / (summary.duration / 1e6), latency:percentile(50) / 1000, latency:percentile(99) / 1000,
    summary.requests, summary.errors.connect + summary.errors.read + summary.errors.write +
    summary.errors.status + summary.errors.timeout, b))
end
