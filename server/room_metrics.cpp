/*
 * Keeps running totals of room requests, refusals, connection events and failed sweeps, and prints
 * them as Prometheus text on demand. The counting methods and Render take the same mutex, so
 * threads may call them at the same time and a scrape sees no half-counted request. Totals live in
 * memory and start from zero with each new object. Open connections and store counts are not kept
 * here: the caller passes them to Render.
 */
#include "room_metrics.h"

#include <cstdio>

namespace tovra::server {
namespace {

// Maps the number to a fixed set of labels, so that unknown commands cannot add new series: 0 and
// 7 both count as "none".
const char* CommandName(uint32_t command) {
  switch (command) {
    case 1:
      return "create";
    case 2:
      return "join";
    case 3:
      return "sync";
    case 4:
      return "leave";
    default:
      return "none";
  }
}

// Keeps six significant digits and drops trailing zeros: the bounds print as 0.0025 and 1, and a
// sum of 1234567.8 prints as 1.23457e+06.
std::string Number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.6g", v);
  return buf;
}

}  // namespace

void RoomMetrics::Request(uint32_t command, const std::string& outcome, double seconds, size_t bytesOut) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++requests_[{CommandName(command), outcome}];
  // An outage of the store is not a refusal, so it is counted in requests_ only.
  if (outcome != "ok" && outcome != "store_unavailable") ++refusals_[outcome];
  // Finds the first bound that is not below the time: 0.003 s goes to index 2 (0.005), and 3 s
  // passes all eleven bounds to index 11, the extra slot of latency_. A time equal to a bound
  // stays in that bucket, since le is inclusive.
  size_t bucket = 0;
  while (bucket < kBuckets.size() && seconds > kBuckets[bucket]) ++bucket;
  ++latency_[bucket];
  latencySum_ += seconds;
  ++latencyCount_;
  bytesOut_ += bytesOut;
}

void RoomMetrics::ConnectionRefused(const char* reason) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++connectionsRefused_[reason];
}

void RoomMetrics::ConnectionCut(const char* reason) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++connectionsCut_[reason];
}

// The new total is read under the lock, so two sweeps that fail together get different numbers.
uint64_t RoomMetrics::SweepFailed() {
  std::lock_guard<std::mutex> lock(mutex_);
  return ++sweepFailures_;
}

std::string RoomMetrics::Render(const std::optional<StoreCounts>& counts, size_t openConnections) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::string out;
  out += "# HELP tovra_room_requests_total Room requests answered, by command and outcome.\n";
  out += "# TYPE tovra_room_requests_total counter\n";
  // Label values are written as they stand, so an outcome must hold no quote, backslash or
  // newline. A pair that never occurred has no line at all.
  for (const auto& [key, n] : requests_) {
    out += "tovra_room_requests_total{command=\"" + key.first + "\",outcome=\"" + key.second + "\"} " +
           std::to_string(n) + "\n";
  }
  out += "# HELP tovra_room_refusals_total Room requests refused, by reason.\n";
  out += "# TYPE tovra_room_refusals_total counter\n";
  for (const auto& [reason, n] : refusals_) {
    out += "tovra_room_refusals_total{reason=\"" + reason + "\"} " + std::to_string(n) + "\n";
  }
  out += "# HELP tovra_room_request_duration_seconds Time from a complete request to its answer.\n";
  out += "# TYPE tovra_room_request_duration_seconds histogram\n";
  // Each slot holds only its own requests, while the format wants running totals: slots of 2, 3
  // and 1 print as 2, 5 and 6.
  uint64_t cumulative = 0;
  for (size_t i = 0; i < kBuckets.size(); ++i) {
    cumulative += latency_[i];
    out += "tovra_room_request_duration_seconds_bucket{le=\"" + Number(kBuckets[i]) + "\"} " +
           std::to_string(cumulative) + "\n";
  }
  // Equals the sum of all slots, the extra one included, because Request raises a slot and the
  // count under one lock.
  out += "tovra_room_request_duration_seconds_bucket{le=\"+Inf\"} " + std::to_string(latencyCount_) + "\n";
  out += "tovra_room_request_duration_seconds_sum " + Number(latencySum_) + "\n";
  out += "tovra_room_request_duration_seconds_count " + std::to_string(latencyCount_) + "\n";
  out += "# HELP tovra_room_response_bytes_total Bytes of room response bodies sent.\n";
  out += "# TYPE tovra_room_response_bytes_total counter\n";
  out += "tovra_room_response_bytes_total " + std::to_string(bytesOut_) + "\n";
  out += "# HELP tovra_room_connections_refused_total Connections closed at once, by the limit they hit.\n";
  out += "# TYPE tovra_room_connections_refused_total counter\n";
  for (const auto& [reason, n] : connectionsRefused_) {
    out += "tovra_room_connections_refused_total{reason=\"" + reason + "\"} " + std::to_string(n) + "\n";
  }
  out += "# HELP tovra_room_connections_cut_total Connections closed before their request, by why.\n";
  out += "# TYPE tovra_room_connections_cut_total counter\n";
  for (const auto& [reason, n] : connectionsCut_) {
    out += "tovra_room_connections_cut_total{reason=\"" + reason + "\"} " + std::to_string(n) + "\n";
  }
  out += "# HELP tovra_room_sweep_failures_total Expiry sweeps that failed.\n";
  out += "# TYPE tovra_room_sweep_failures_total counter\n";
  out += "tovra_room_sweep_failures_total " + std::to_string(sweepFailures_) + "\n";
  out += "# HELP tovra_room_open_connections Connections open now.\n";
  out += "# TYPE tovra_room_open_connections gauge\n";
  out += "tovra_room_open_connections " + std::to_string(openConnections) + "\n";
  out += "# HELP tovra_room_store_up Whether the room store answered this scrape.\n";
  out += "# TYPE tovra_room_store_up gauge\n";
  out += std::string("tovra_room_store_up ") + (counts ? "1" : "0") + "\n";
  // Without an answer from the store both gauges are left out, since a 0 would read as a server
  // with no rooms.
  if (counts) {
    out += "# HELP tovra_room_rooms Rooms kept by the store.\n# TYPE tovra_room_rooms gauge\n";
    out += "tovra_room_rooms " + std::to_string(counts->rooms) + "\n";
    out += "# HELP tovra_room_members Members of those rooms.\n# TYPE tovra_room_members gauge\n";
    out += "tovra_room_members " + std::to_string(counts->members) + "\n";
  }
  return out;
}

}  // namespace tovra::server
